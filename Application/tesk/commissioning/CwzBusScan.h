// The bus-scan page of the wizard: the user ticks outdoor-unit buses of the connected node, the page
// powers them and re-reads the node's equipment every 5 seconds until a unit answers on each ticked
// bus or the time runs out. Buses without a unit are powered off again on Next.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "node-settings/CfgPropertyPage.h"

class CCwzPropertySheet;
class CQelProgressInfo;

namespace tesk::cwz {

// One outdoor-unit bus of the node.
struct CwzBusRecord {
    std::string label;
    std::string unitSlot;
    std::string ouSlot;
    // Where an outdoor unit on this bus sits in the node's equipment structure.
    std::string posKey;
    int unit = 0;
    bool listed = false;
    int bus = 0;
    bool present = false;
    // The bus's own bit in the scan masks; the buses of IU B have bits of their own.
    unsigned bit = 0;
};

// The buses of the node, filled in unit-walk order, four at most.
class CwzBusTable {
public:
    static constexpr int kMax = 4;
    void Clear();
    // hasFourthBus: the bus plug-in unit carries a second bus.
    void ApplyUnit(int unit, const std::string& type, const std::string& slot, bool hasFourthBus);
    int Count() const { return m_count; }
    CwzBusRecord& operator[](int i) { return m_rec[i]; }
    const CwzBusRecord& operator[](int i) const { return m_rec[i]; }
    // The bits of the searched records whose position the node's equipment structure now lists.
    unsigned FoundBits(unsigned searched, const std::function<bool(const std::string& posKey)>& listed) const;

private:
    void Add(const std::string& label, const std::string& unitSlot, int unit, const char* bus, const char* ouSlot,
             int number, unsigned bit);
    CwzBusRecord m_rec[kMax];
    int m_count = 0;
};

}  // namespace tesk::cwz

class CCwzPage015 : public CCfgPropertyPage {
public:
    enum : int {
        kStart = 1060,
        kAnimation = 1057,
        kTimer = 1001,
        kFourthBusNote = 1063,
    };
    static constexpr char kFourthBusUnknown[] =
        "The node's protection was not read, so whether the plug-in's Tarvex 4 is in use is not known: it is "
        "not listed, and its power is not switched.";
    static constexpr int kBoxes[4] = {1053, 1054, 1055, 1056};
    static constexpr int kStatus[4] = {1058, 1059, 1061, 1062};
    static constexpr int kCountdown = 18;

    explicit CCwzPage015(CCwzPropertySheet& sheet);
    ~CCwzPage015() override;

    // Reads the node's units and status before the page is first shown; false (said) when the node
    // did not answer or the user cancelled: the wizard then stays where it is.
    bool ReadNode();
    bool onSetActive() override;
    int onWizardNext() override;
    int onWizardBack() override;
    void onTimer(unsigned id) override;
    void OnStart();
    // The buses this page powered on whose search found no unit are switched off again (Back, and
    // a wizard left without Next); a refusal is said.
    void PowerOffEmptyBuses(QWidget* parent);
    // Each read of a scan builds the far ends anew: once the page is left (Next, Back, the wizard's
    // end) the fault and performance cores follow what the last read built.
    void FollowScanRebuilds();

    bool Scanning() const { return m_scanning; }
    const tesk::cwz::CwzBusTable& Buses() const { return m_buses; }
    bool FourthBusUnknown() const { return m_fourthBusUnknown; }
    // Starts the scan timer; 0 when it could not be created. Tests put their own here.
    std::function<unsigned(unsigned id, int periodMs)> startTimer;

private:
    void ReadBuses();
    void OnBoxClicked(int index);
    void ShowBusStatus(int index, int kind);
    enum class ScanStep { Searching, AllFound, Stopped };
    // One read of the node's equipment: the buses found are marked. A read the user cancelled or
    // the node left unanswered ends the scan (Stopped), its buses marked so, never as not found.
    ScanStep CheckScan();
    // Runs node work on the runner's worker; its result. Its window says whether it reads or sends,
    // and action what it does.
    // failures, when given, gets the failures the run listed, one line each with the node's reason.
    long RunOnWorker(const std::function<long(CQelProgressInfo&)>& work, bool read, const char* action,
                     QWidget* parent = nullptr, std::string* failures = nullptr);
    // How a power-on went on the node: the power state it had was not read (nothing switched), and
    // whether a switch was sent.
    struct PowerOn {
        bool notRead = false;
        bool sent = false;
    };
    // The bus's power switched: the run's result, and the node's reason when it refused or did not
    // answer (empty: taken). A power-on first reads the bus's power; readFirst false switches it on
    // without that read, and the bus then stays as it is when the page is left.
    long SetBusPower(int index, bool on, std::string& reason, QWidget* parent = nullptr, PowerOn* how = nullptr,
                     bool readFirst = true);
    // Switches off the power of the listed buses (bus i when which(i)); the refusals are said.
    void PowerOff(const std::function<bool(int)>& which, QWidget* parent);
    void EndScan(bool markMissing);
    void EnableSheetButtons(bool on);

    CCwzPropertySheet& m_wizard;
    tesk::cwz::CwzBusTable m_buses;
    bool m_ticked[4] = {false, false, false, false};
    bool m_searched[4] = {false, false, false, false};
    // Its power-on was refused or got no answer: not searched, never "Unit not found".
    bool m_powerRefused[4] = {false, false, false, false};
    // Power-on sent by this page (also one whose answer was lost), not yet switched off.
    bool m_poweredOn[4] = {false, false, false, false};
    bool m_scanning = false;
    int m_countdown = 0;
    bool m_foundDuringScan = false;
    bool m_scanRebuilt = false;  // a scan read built the units since the cores were last made
    bool m_nodeRead = false;
    // The user agreed to lose what the model held unsent before its first rebuild.
    bool m_unsentAgreed = false;
    // The refusals its rebuilds said already: a scan that rebuilds on every tick says each once.
    std::vector<std::string> m_toldGaps;
    bool m_unitFound = false;
    // The node's protection was not read, so whether a plug-in's fourth Tarvex is in use is not known.
    bool m_fourthBusUnknown = false;
};
