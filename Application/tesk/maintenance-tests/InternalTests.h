// The internal-tests window: per indoor unit, start and stop its PRBS tests and force its indicator
// LED into a colour. One engine reads every item of every page; a second one is filled at each Send
// with exactly the commands to send, in their order.
#pragma once
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "maintenance-tests/TestSheet.h"
#include "maintenance-tests/TestWindowFrame.h"

class CCfgIntInt;
class CCfgList;
class CCfgVoid;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
namespace fw {
class MessagePort;
}

class CTestingInternalPageIU : public QWidget {
public:
    // index 0: the indoor unit at "1", 1: the other one.
    CTestingInternalPageIU(CQel* root, CQelNe* ne, bool singleIU, int index);
    ~CTestingInternalPageIU() override;

    void SetUnit(unsigned unit);
    unsigned GetUnit() const { return m_nUnit; }
    void SetList(CTstForcedControlCore* core, int id) {
        m_pCore = core;
        m_nList = id;
    }
    int GetList() const { return m_nList; }
    bool HasList() const { return m_pCore && m_nList >= 0 && m_pCore->FindList(m_nList); }
    const char* Title() const;

    void Activate();
    // keepUnsent (after a scan, Refresh or Send): a test choice the node has not confirmed stays;
    // keepLed: an LED choice not sent stays too.
    void Redisplay(bool recomputeStatus, bool keepUnsent = false);
    void Redisplay(bool recomputeStatus, bool keepUnsent, bool keepLed);
    // False with the message to show.
    bool Validate(std::string& message);
    // True when something was queued on send (copies of the reading engine's entries).
    bool Apply(CTstCore& send, CTstCore& read);
    // After the sending engine's run: the LED status follows what the node did with the page's
    // colour commands (model lock held or free).
    void TakeSent(const CTstCore& send);
    bool IsModified();
    // The test boxes (and the duration of a timed test) and the checked LED colour carry the unsent
    // mark while the node does not have them.
    void ShowUnsentMarks();
    // The page's node items: both tests, the three colours and the back-to-normal command.
    std::vector<CCfgObject*> Items() const;
    // The item holds an LED colour switched on or a test that runs (model lock held).
    bool LeftOn(const CCfgObject* item) const;
    // The item is one of the LED colours.
    bool IsIndication(const CCfgObject* item) const;
    std::string ItemName(const CCfgObject* item) const;
    // The item's off state: a test stopped, a colour switched off (model lock held).
    void SetOff(CCfgObject* item);
    void OnTestChanged();
    void OnTimedClicked();
    void OnInfiniteClicked();

    CCfgIntInt* TestItem(int i) const { return m_tests[i]; }
    CCfgList* Indication(int colour) const { return m_ind[colour]; }
    CCfgList* Status() const { return m_pStatus; }
    CCfgVoid* NormalCommand() const { return m_pNormal.get(); }
    QComboBox* Test() const { return m_pTest; }
    QCheckBox* Timed() const { return m_pTimed; }
    QCheckBox* Infinite() const { return m_pInfinite; }
    QLabel* NodesState() const { return m_pNodesState; }
    QLineEdit* Duration() const { return m_pDuration; }
    // 0 green, 1 yellow, 2 red, 3 normal.
    QRadioButton* Radio(int i) const { return m_radios[i]; }
    bool IsInitialised() const { return m_bInitialised; }

private:
    CCfgIntInt* Selected() const;
    CCfgIntInt* Other() const;
    void SetTestChecks();
    void EnableDuration();
    void SetRadios();
    // No colour checked: the node's is not known.
    void ShowNoColour();
    // After a click on either box: a box still shown not read takes the unticked state.
    void SettleChecks();
    void ComputeStatus();
    // A colour or back-to-normal the node has not confirmed (model lock held).
    bool LedUnsent() const;
    int CheckedColour() const;
    void MarkShown(bool test = true, bool radios = true);
    bool TestTouched() const;
    bool RadiosTouched() const;
    // The boxes or the LED radios show a choice of the user's the items do not hold (model lock held
    // or free).
    bool TestDiffers();
    bool RadiosDiffer();
    void Queue(CTstCore& send, CTstCore& read, CCfgObject* item, int position);

    CQel* m_pRoot;
    CQelNe* m_pNe;
    bool m_bSingleIU;
    int m_nIndex;
    unsigned m_nUnit = 0;
    CTstForcedControlCore* m_pCore = nullptr;
    int m_nList = -1;
    bool m_bInitialised = false;
    bool m_bFilled = false;
    int m_nDuration = 0;

    std::array<CCfgIntInt*, 2> m_tests{};  // PRBS2, PRBSF
    std::array<CCfgList*, 3> m_ind{};      // green, yellow, red
    CCfgList* m_pStatus = nullptr;
    std::unique_ptr<CCfgVoid> m_pNormal;

    QComboBox* m_pTest;
    QCheckBox* m_pTimed;
    QCheckBox* m_pInfinite;
    QLabel* m_pDurationLabel;
    QLineEdit* m_pDuration;
    QLabel* m_pSecondsLabel;
    QLabel* m_pNodesState;
    std::array<QRadioButton*, 4> m_radios{};
    QButtonGroup* m_pGroup;

    // What the controls showed when the page last set them from the items.
    int m_nShownTest = -1;
    int m_nShownTimed = 0;  // Qt::CheckState; partly checked: not read
    int m_nShownInfinite = 0;
    int m_nShownColour = -1;
};

class CTestingInternalView : public CBaseView, public CTestingViewIF {
public:
    // Null without a network element, a link or an indoor unit: the window is not made.
    static CTestingInternalView* Create(CTeskApp* app);
    ~CTestingInternalView() override;

    QWidget* GetActivePageWnd() override { return m_pSheet; }
    bool OnCommandHelp() override;
    std::int64_t GetActiveLastScanTime() override;
    int GetTimeoutVerdicts(bool& lastGiven) override {
        // The count first: the verdict it counts was stored before it.
        const int verdicts = m_core.TimeoutVerdicts();
        lastGiven = m_core.TimeoutLastGiven();
        return verdicts;
    }
    bool IsActiveScanFailed() override;
    int GetActiveScanInterval() override;
    int GetActiveSecondsToNextScan() override;
    bool IsAnyPageModified() override;
    void ShowUnsentMarks() override;
    bool SendBeforeClose(bool ask) override;
    void SetScanInterval(int seconds) override;
    void LeaveModel() override;
    void NearNodeBackToNormal() override;

    void OnRefresh();
    long SendChanges(bool question);
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    CTestingInternalPageIU* Page(int i) const { return m_pages[static_cast<std::size_t>(i)].get(); }
    CTestingPropertySheet* Sheet() const { return m_pSheet; }
    CTstForcedControlCore& Core() { return m_core; }
    CTstCore& Reading() { return m_read; }
    CTstCore& Sending() { return m_send; }
    std::vector<int> ListIds() const;

private:
    explicit CTestingInternalView(CTeskApp* app);
    bool Build();
    CTestingInternalPageIU* ActivePage() const;
    // The pages after a send or refresh run; failed: the run listed failures.
    void RedisplayAfterRun(bool failed);
    long SendPages(bool question);
    std::intptr_t OnCoreNotification(std::uintptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnScanStatus(std::uintptr_t wParam, std::intptr_t lParam);
    // After a send: which colours and tests this window left on in the node.
    void NoteSent();
    // On closing: names what this window left on and offers the normal state; false keeps the window.
    bool OfferNormalState();

    CTeskApp* m_pApp;
    CTestingPropertySheet* m_pSheet;
    std::vector<std::unique_ptr<CTestingInternalPageIU>> m_pages;
    CTstForcedControlCore m_core;
    int m_nInterval = 60;
    CTstCore m_read;
    CTstCore m_send;
    bool m_bLastWasSend = false;
    bool m_bSingleIU = false;
    bool m_bLeftModel = false;  // the document closed: no item is touched any more
    fw::MessagePort* m_pPort;
    std::set<const CCfgObject*> m_onHere;  // colours and tests this window sent on, not sent off since
    // Sent with no answer since the node last confirmed a setting of theirs: maybe on, whatever the
    // model shows.
    std::set<const CCfgObject*> m_unconfirmedHere;
};
