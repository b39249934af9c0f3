// The operating mode page of nodes that keep deferred protection items: the current protection
// equipment, method and primary OU TX are shown, the future ones are chosen from what the node's
// hardware allows, and the node adopts them when its indoor unit is reset.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "node-settings/BinderPage.h"

class CCfgList;
class CProtectionEQChecker;
class QComboBox;

namespace tesk::protection {
// What a node can be given: two indoor units (not TRESK, feature 26); diversity methods (TRESK, or
// feature 26).
struct Capabilities {
    bool twoIu = false;
    bool diversity = false;
};
Capabilities CapabilitiesOf(bool tresk, bool feature26);
// Equipment attributes offered: "Single" 1, "1IU+2OU Protected" 2 and, two-IU capable, 3.
std::vector<int> EquipmentChoices(const Capabilities& c);
// Method attributes for an equipment: protected ones HSB 1 and, diversity capable, 2, 3, 4; else "None" 9.
std::vector<int> MethodChoices(int equipment, const Capabilities& c);
// Primary OU choices (attribute, text) for an equipment.
std::vector<std::pair<int, std::string>> PrimaryOuChoices(int equipment);
// The current primary OU as shown: attribute 2 names "OU2A" (one indoor unit) or "OU1B" (two) when
// more than one outdoor unit exists and a method is set; otherwise the list's name.
std::string CurrentPrimaryOuText(int attribute, int iuConfig, int ouCount, int method,
                                 const std::function<std::string(int)>& nameOf);

// How an apply on a connected node ends after the reset question (Yes, No or Cancel).
struct ResetOutcome {
    bool apply;           // the page goes on to send
    bool resetRequested;  // the indoor unit is reset after the sheet
};
ResetOutcome OutcomeOfAnswer(int answer);

// Where the page asks the cross-connection model about a new operating mode (below 0: refused, the
// reasons in message). Left empty: the application's core.
using OperatingModeQuery = std::function<long(unsigned mode, std::string& message)>;
OperatingModeQuery& operatingModeQuery();

// The radio number an outdoor unit's slot names ("OU1A", "OU1B", "OU1" give 1 ... "OU4B" 4); 0 for
// any other slot.
int RadioNumberOfSlot(const std::string& slot);
// The commissioning wizard: whether the hop of the outdoor unit in slot under parent may be up: up,
// or, connected to the node, in a state no status scan has read (a failed query is no hop). An operating hop is only changed
// when the user says so, and a hop not read may be operating.
bool HopMayBeUp(unsigned parent, const std::string& slot);
// The same with a hop whose state no scan got told apart (connected only): it may be operating.
enum class HopState { Down, Up, NotRead };
HopState HopStateOf(unsigned parent, const std::string& slot);
// A wizard page's guard of an operating node: a hop that may be up (or was not read) leaves the
// settings as the node holds them unless the user says otherwise; notRead notes a hop not read.
void GuardOperatingHop(unsigned parent, const std::string& slot, bool& editable, bool& notRead);
// The summary of settings left as the node holds them; behind a hop not read it says so.
std::string UnchangedSummary(bool hopNotRead);
// What the protection pages hand the commissioning wizard on Next: equipment and method list
// indexes, and whether the protection settings changed. Finish (offered where the node must be reset
// before the wizard can go on) hands the wizard its send; false keeps the wizard open.
struct WizardSink {
    std::function<void(int equipment, int method, bool changed)> chosen;
    std::function<bool()> finish;
};
// Whether the chosen protection differs from the node's (attributes: equipment, method, primary
// OU). A single node runs no method and no primary OU, so what those items hold is no change.
bool SettingsChanged(const int current[3], const int future[3]);
}  // namespace tesk::protection

namespace tesk::protection {
// The wizard's protection page on Next: an equipment the node did not give makes no pages until the
// user chooses one (editable and chosen); says so and gives true (the page stays).
bool RefuseUnreadEquipment(const CCfgObject* equipment, bool editable, bool chosen, QWidget* parent);
// The equipment box with nothing chosen and the not-read text, as a bound box whose item was not read;
// false takes the text away again.
void ShowEquipmentNotRead(QComboBox* box, bool notRead);
}  // namespace tesk::protection

class CNESPage1Prot : public CBinderPage {
public:
    static constexpr int kEquipmentBox = 158, kMethodBox = 312, kPrimaryBox = 313;
    static constexpr int kEquipmentItem = 160, kMethodItem = 159, kPrimaryItem = 113;
    static constexpr int kCurrentEquipment = 309, kCurrentMethod = 310, kCurrentPrimary = 311;
    static constexpr int kModify = 1125;
    static constexpr int kSubBlock = 72;

    // Settings sheet: dialog 312 with the sheet's checker; wizard: dialog 548, the page's own checker.
    CNESPage1Prot(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor, CProtectionEQChecker* checker,
                  bool wizard = false);
    ~CNESPage1Prot() override;

    bool onInitDialog() override;
    bool onSetActive() override;
    bool onApply() override;
    void onOK() override;
    void onCancel() override;
    int onWizardNext() override;
    bool onWizardFinish() override;
    void SaveToModel() override;
    std::string GetSummaryText() override;

    const tesk::protection::Capabilities& Caps() const { return m_caps; }
    int IndoorUnitConfig() const { return m_nIUConfig; }
    int OutdoorUnits() const { return m_nOUCount; }
    bool IsEditable() const { return m_bEditable; }
    void SetWizardSink(tesk::protection::WizardSink sink) { m_sink = std::move(sink); }
    CProtectionEQChecker* Checker() const { return m_pChecker; }
    // Future attribute an item combo shows (9 without a selection).
    int FutureAttr(int itemControl) const;

    void OnSelchangeProtectionEquipment();
    void OnSelchangeProtectionMethod();
    void OnSelchangePrimaryOu();
    void OnProtectionModify();

private:
    void BindItems();
    void ScanUnitTree(unsigned parent);
    void FillEquipmentBox();
    void FillMethodBox();
    void FillPrimaryOuBox();
    // The equipment whose methods and primary units the boxes list: the one shown, else none.
    int ListedEquipment() const;
    void ShowCurrentSettings();
    void SelectItemByAttr(int itemControl, int attr);
    void ApplySingleRule();
    void KeepNodeValuesUnderSingle();
    // Open for change, the node gave no equipment and the user chose none yet.
    bool EquipmentNotGiven() const;
    bool AwaitsEquipmentChoice() const;
    // The settings sheet: the future item of an item combo holds no value (the node file lacks it, or
    // the node refused its read) and the user chose none yet.
    bool FutureNotGiven(int itemControl) const;
    // The value of a future item the page sends and asks about: -1 for one not given nor chosen.
    int GivenFutureAttr(int itemControl) const;
    // A choice on a future item the node refused is sent, even one equal to an earlier read's value.
    void MarkChoicesOnRefused();
    QComboBox* Box(int id) const;

    unsigned m_nUnit;
    bool m_bWizard;
    bool m_bBound = false;
    bool m_bTresk = false;
    bool m_bOwnChecker = false;
    bool m_bEditable = true;
    bool m_bHopNotRead = false;  // a hop the guard rests on was not read
    bool m_bWarned = false;
    bool m_equipmentChosen = false;
    // A future item the node refused on the page's read: an earlier read's value is no pending setting.
    bool m_futureRefused[3] = {false, false, false};
    bool m_futureChosen[3] = {false, false, false};  // the user chose in the item's box
    int m_nIUConfig = 1;
    int m_nOUCount = 0;
    tesk::protection::Capabilities m_caps;
    CProtectionEQChecker* m_pChecker;
    tesk::protection::WizardSink m_sink;
    CCfgList* m_pCurrent[3] = {nullptr, nullptr, nullptr};
    CCfgList* m_pFuture[3] = {nullptr, nullptr, nullptr};
    // The future items as the page found them filled: the node's, or an edit not yet sent.
    struct Found {
        int attr = 9;
        bool edited = false, unknown = false;
    } m_found[3];
    bool m_bFound = false;  // m_found was taken
    // A node file's future items before the page gave them the current values.
    struct BeforeCopy {
        int attr = 9;
        std::uint32_t status = 0;
        bool unknown = false, copied = false;
    } m_beforeCopy[3];
};
