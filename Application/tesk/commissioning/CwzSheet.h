// The commissioning wizard: a wizard-style sheet whose pages are added as the user advances. Every
// page registers its items with the sheet's one runner and actor, which send them at the end.
#pragma once
#include <QDialog>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commissioning/CwzRules.h"
#include "node-settings/BinderPage.h"
#include "radio-hop/ZentriProtPages.h"
#include "ui/PropertySheet.h"

class CapwFrameWnd;
class CCwzHwPage1;
class CCwzHwPage2;
class CCwzPage015;
class CCwzPage07;
class CCwzPage08;
class CCwzPage09;
class CCwzPage10;
class CCwzPage105;
class CCwzPage12;
class CProtectionEQChecker;
class CCwzPropertySheet;
class QCheckBox;
class QLabel;
class QPlainTextEdit;

// The welcome page (dialog 507; 545 in the New File Wizard).
class CCwzPage01 : public CCfgPropertyPage {
public:
    CCwzPage01(CCwzPropertySheet& sheet, bool newFile);
    bool onSetActive() override;
    int onWizardNext() override;

private:
    CCwzPropertySheet& m_wizard;
};

// Identification of the node (dialog 508).
class CCwzPage02 : public CBinderPage {
public:
    CCwzPage02(CCwzPropertySheet& sheet);
    bool onSetActive() override;
    void onOK() override {}
    void SaveToModel() override;
    std::string GetSummaryText() override;
};

// Management-port addresses and baud rates (dialog 512).
class CCwzPage06 : public CBinderPage {
public:
    explicit CCwzPage06(CCwzPropertySheet& sheet);
    ~CCwzPage06() override;
    bool onSetActive() override;
    int onWizardNext() override;
    void onOK() override {}
    void SaveToModel() override;
    std::string GetSummaryText() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The summary (dialog 517): its Next sends everything.
class CCwzPage11 : public CCfgPropertyPage {
public:
    explicit CCwzPage11(CCwzPropertySheet& sheet);
    bool onSetActive() override;
    int onWizardNext() override;
    bool onWizardFinish() override;
    void SetFinish(bool finish) { m_finish = finish; }
    bool Sent() const { return m_sent; }

private:
    bool Send();
    CCwzPropertySheet& m_wizard;
    QPlainTextEdit* m_text = nullptr;
    bool m_finish = false;
    bool m_sent = false;
};

// The question before sending (dialog 537); offers "Reset units" when the wizard wants resets.
class CCwzConfirmDlg : public QDialog {
public:
    explicit CCwzConfirmDlg(QWidget* parent = nullptr);
    void Init(int kind, CCwzPropertySheet* sheet);
    bool ResetOffered() const;
    QCheckBox* ResetBox() const { return m_reset; }
    QLabel* Question() const { return m_question; }
    // 1 Yes, 2 No.
    int Run();

private:
    int m_kind = 2;
    bool m_offer = false;
    CCwzPropertySheet* m_sheet = nullptr;
    QLabel* m_question = nullptr;
    QLabel* m_resetText = nullptr;
    QCheckBox* m_reset = nullptr;
};

class CCwzPropertySheet : public fw::PropertySheet, public CZentriPairWizardHost {
public:
    // Modes: 1 new file, 4 open node file, 5 connected node, 6 node-file reconfiguration. The pages
    // of the mode are added; Run shows the wizard.
    explicit CCwzPropertySheet(int mode, QWidget* parent = nullptr);
    ~CCwzPropertySheet() override;
    int Run();

    int Mode() const { return m_mode; }
    CPrgs* Runner() { return &m_runner; }
    CPrgsCfgActor* Actor() { return &m_actor; }

    bool protectionChanged = false;
    bool resetNeeded = false;

    void AddIdentificationPages();
    // The protection page's Next: everything after it is rebuilt for the chosen protection
    // (equipment: its list attribute; 2 one indoor unit, 3 two).
    void OnProtectionChosen(int equipment, int method, bool changed);
    void AddManagementPages();
    void AddSummaryPage();
    std::string BuildSummaryText();
    void SaveAllPagesToModel();
    // The summary's send road: the question (connected commissioning), every page into the model, the
    // radios' capacities, the send through sender's runner, the equipment view and title, the node's
    // reset and refresh, the listed units' resets. False when the user did not say Yes.
    bool SendSettings(CCfgPropertyPage& sender);
    // Finish on the protection page (offered where the node must be reset before the wizard can go
    // on): the pages up to it go the summary's send road with the protection change.
    bool FinishAtProtection();
    // Resets the listed units when a reset is wanted and the node is connected; the units whose
    // reset failed, in list order.
    std::vector<int> ResetListedUnits();

    tesk::cwz::BusUseMap& BusUse() { return m_busUse; }
    tesk::cwz::ResetList& Resets() { return m_resets; }
    void AddCommandItem(int unit) { m_resets.Add(unit); }
    void RemoveCommandItem(int unit) { m_resets.Remove(unit); }
    void SetBusUse(int iu, int bus, int value) { m_busUse.Set(iu, bus, value); }
    int GetBusUse(int iu, int bus) const { return m_busUse.Get(iu, bus); }

    // The pair pages' host.
    void AddCommandItem(unsigned unit) override { m_resets.Add(static_cast<int>(unit)); }
    void RemoveCommandItem(unsigned unit) override { m_resets.Remove(static_cast<int>(unit)); }
    int GetBusUse(unsigned iu, unsigned bus) override { return m_busUse.Get(int(iu), int(bus)); }
    void SetResetNeeded() override { resetNeeded = true; }
    // The node's code of the chosen equipment (1 single, 2 1IU+2OU, 3 2IU+2OU), as the pair pages read it.
    int ProtectionEquipment() override { return m_protectionEquipment > 0 ? m_protectionEquipment + 1 : 1; }
    // The wizard's own numbering: 0 single, 1 1IU+2OU, 2 2IU+2OU.
    int ProtectionChoice() const { return m_protectionEquipment; }
    int ProtectionMethod() const { return m_protectionMethod; }
    const tesk::cwz::PagePlan& Plan() const { return m_plan; }
    CCfgPropertyPage* ProtectionPage() const { return m_protection.get(); }

    // The hardware pages (new file, rebuild of an open file) and the bus scan (connected node).
    void AddHardwarePages();
    void AddBusScanPage();
    void SetNonTreskNode(bool orvu) { m_nonTresk = orvu; }
    bool IsNonTreskNode() const { return m_nonTresk; }
    // Makes the outdoor-unit page of the chosen indoor-unit family the page after the first hardware page.
    void SetHwPage2Variant(bool tresk);
    // Before a new model is built: the pages after the hardware pages go, with the items they hold.
    void DropPagesAfterHardware();
    // The model was read anew: the pages after page are made again for it.
    void RenewPagesAfter(fw::PropertyPage* page);
    CCwzHwPage1* HwPage1() const { return m_hw1.get(); }
    CCwzHwPage2* HwPage2() const { return m_hw2.get(); }
    CCwzPage015* BusScan() const { return m_busScan.get(); }

    CCwzPage01* Welcome() const { return m_welcome.get(); }
    CCwzPage02* Identification() const { return m_ident.get(); }
    CCwzPage06* Management() const { return m_mgmt.get(); }
    CCwzPage11* Summary() const { return m_summary.get(); }

    // The radio pages: first-family pages and second-family radio and channel pages by slot, the
    // management branching page, the hop monitor (see CwzSheetRadio.cpp).
    void AddRadioPages();
    void AddBranchingPage();
    // A second-family radio page's Next (slot 1..4, channel mode 0 list, 1 autosearch, -1 none);
    // (0, -1) after the management pages.
    void AddSummaryPage(int slot, int channelMode);
    // The commissioning start of every second-family radio; the failures' texts.
    std::vector<std::string> StartSecondFamilyCommissioning();
    // The capacity of the buses the radios hang on, as the node holds it.
    void ReadBusUseFromNode();
    // Sends the changed bus capacities of radios that follow them, each with the reset that makes
    // the radio take it; the result of the send (0 when nothing was to send).
    long SendRadioCapacityChanges();
    // Resets the active indoor unit after a protection change and reads the node again; false when
    // the reset or the read failed.
    bool ResetAndRefreshNode();
    // Steps after the send: the hop monitor in the connected commissioning, the radios' start.
    void AfterSend();
    // The node work of the radio and channel pages (preparation, channel choice), in page order,
    // after the capacities and before the settings are sent.
    void SendRadioPreparations();
    // A second-family radio that transmitted (mode 0 or 2) is about to be switched to receive only:
    // noted before the switch, so one whose answer was lost is undone too. The first mode noted stays.
    void NoteRadioMode(unsigned unit, unsigned mode);
    bool RadioModeNoted(unsigned unit) const { return m_radioModes.count(unit) != 0; }
    // The radio's commissioning was started: its mode is the commissioning's now.
    void ForgetRadioMode(unsigned unit) { m_radioModes.erase(unit); }
    // Returns the noted radios (unit 0: all of them) to the modes they had; a failure is said unless
    // tell is false. The titles of the radios given back and of those left receiving only.
    struct RadioModesBack {
        std::vector<std::string> restored, left;
    };
    RadioModesBack RestoreRadioModes(unsigned unit, QWidget* parent, bool tell = true);
    static std::string LeftReceivingText(const std::vector<std::string>& left);
    // A wizard left without finishing: what its steps put on the node is undone (radios back to
    // transmitting, the bus scan's powered empty buses off).
    void UndoNodeStates();
    CCwzPage07* Branching() const { return m_branching.get(); }
    CCwzPage08* FirstFamily(int slot) const;
    CCwzPage08* FirstFamilyProtected() const;
    CCwzPage09* SecondFamily(int slot) const;
    CCwzPage10* ChannelList(int slot) const;
    CCwzPage105* AutosearchChannels(int slot) const;
    CCwzPage12* HopMonitor() const { return m_hopMonitor.get(); }

private:
    int m_mode;
    CPrgs m_runner;
    CPrgsCfgActor m_actor;
    tesk::cwz::BusUseMap m_busUse;
    tesk::cwz::ResetList m_resets;
    std::unique_ptr<CCwzPage01> m_welcome;
    std::unique_ptr<CCwzHwPage1> m_hw1;
    std::unique_ptr<CCwzHwPage2> m_hw2;
    std::unique_ptr<CCwzPage015> m_busScan;
    bool m_nonTresk = true;
    std::unique_ptr<CCwzPage02> m_ident;
    std::unique_ptr<CCwzPage06> m_mgmt;
    std::unique_ptr<CCwzPage11> m_summary;
    std::unique_ptr<CProtectionEQChecker> m_checker;
    std::unique_ptr<CCfgPropertyPage> m_protection;
    int m_protectionEquipment = 0;
    int m_protectionMethod = 0;
    tesk::cwz::PagePlan m_plan;
    // Unit pages by (dialog, unit): made once, so values entered stay when the user goes back.
    std::map<std::pair<int, unsigned>, std::unique_ptr<CCfgPropertyPage>> m_unitPages;
    CCfgPropertyPage* UnitPage(int dialog, unsigned unit);
    void DropPagesAfter(fw::PropertyPage* page);
    void AppendUnitPage(int dialog, int unit);

    // Radio pages (after the runner and actor they use: destroyed first).
    std::unique_ptr<CCwzPage07> m_branching;
    std::unique_ptr<CCwzPage12> m_hopMonitor;
    // Radio and channel pages by (dialog, unit): made once, re-used when the pages are rebuilt.
    std::map<std::pair<int, unsigned>, std::unique_ptr<CCfgPropertyPage>> m_radioPages;
    // Units of the radio pages by slot (0: none).
    int m_firstSlots[4] = {0, 0, 0, 0};
    int m_firstProtected = 0;
    int m_secondSlots[4] = {0, 0, 0, 0};
    // Radios switched to receive only by the wizard, with the transmitting mode each had.
    std::map<unsigned, unsigned> m_radioModes;
    CCfgPropertyPage* RadioPage(int dialog, unsigned unit, int index);
};

namespace tesk {
// Fills the main frame's commissioning seam.
void installCommissioningWizard();
}  // namespace tesk
