// The forced-controls window: a page for the node and one per unit present, each with its own scan
// list, and the window's Refresh and Send.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "maintenance-tests/TestSheet.h"
#include "maintenance-tests/TestWindowFrame.h"

class CCfgIntInt;
class CCfgObject;
class QComboBox;
class QGroupBox;
class QLabel;
namespace fw {
class MessagePort;
}

class CTestingForcePage : public QWidget {
public:
    CTestingForcePage(CQel* root, CQelNe* ne, bool singleIU, std::string title);
    virtual bool IsModified() { return false; }
    // Each control whose choice the node does not have yet carries the unsent mark.
    virtual void ShowUnsentMarks() {}
    virtual void Redisplay() {}
    // After a scan: the page shows what the node reports, except where the user chose something
    // not sent yet.
    void RedisplayKeepingUnsent();
    // False with the message to show when the page cannot be sent.
    virtual bool Validate(std::string& /*message*/) { return true; }
    virtual void Apply() {}
    // The page becomes the shown one: its list scans; the first time it binds and shows the items.
    void Activate();
    void SetList(CTstForcedControlCore* core, int id) {
        m_pCore = core;
        m_nList = id;
    }
    int GetList() const { return m_nList; }
    bool HasList() const { return m_pCore && m_nList >= 0 && m_pCore->FindList(m_nList); }
    void SetUnit(unsigned unit) { m_nUnit = unit; }
    unsigned GetUnit() const { return m_nUnit; }
    bool IsInitialised() const { return m_bInitialised; }
    const std::string& Title() const { return m_title; }

protected:
    virtual bool FirstActivation() { return true; }
    CQel* m_pRoot;
    CQelNe* m_pNe;
    bool m_bSingleIU;
    std::string m_title;
    CTstForcedControlCore* m_pCore = nullptr;
    int m_nList = -1;
    bool m_bInitialised = false;
    unsigned m_nUnit = 0;
    bool m_bKeepUnsent = false;  // set while a scan's redisplay runs
};

class CTestingForcePageGen : public CTestingForcePage {
public:
    CTestingForcePageGen(CQel* root, CQelNe* ne, bool singleIU);
    bool IsModified() override;
    void ShowUnsentMarks() override;
    void Redisplay() override;
    bool Validate(std::string& message) override;
    void Apply() override;
    bool IsTxUsed() const { return m_bTxUsed; }
    QComboBox* Rx() const { return m_rx.combo; }
    QComboBox* Tx() const { return m_tx.combo; }
    QComboBox* ActiveIU() const { return m_active.combo; }

protected:
    bool FirstActivation() override;

private:
    void Rework(CTstItemCombo& c, unsigned mode, bool active);
    CTstItemCombo m_rx, m_tx, m_active;
    QGroupBox* m_pIUGroup;
    bool m_bTxUsed = false;
};

// One PRBS2 side (detector or generator): a type list and a channel list.
struct CTstPrbsChannel {
    CCfgIntInt* item = nullptr;
    QComboBox* type = nullptr;
    QComboBox* channel = nullptr;
    bool realEntries = false;
};

class CTestingForcePageIU : public CTestingForcePage {
public:
    // index 0: the unit at "1", 1: at "2".
    CTestingForcePageIU(CQel* root, CQelNe* ne, bool singleIU, int index);
    bool IsModified() override;
    void ShowUnsentMarks() override;
    void Redisplay() override;
    void Apply() override;
    CTstPrbsChannel& Prbs2(int i) { return m_prbs2[i]; }
    CTstPrbsChannel& Prbsf(int i) { return m_prbsf[i]; }
    // LED and power of Tarvex 1 and 2, then the PRBS2 and PRBSF polynomials.
    CTstItemCombo& ItemCombo(int i) { return m_lists[static_cast<std::size_t>(i)]; }
    void FillChannels(CTstPrbsChannel& p);

protected:
    bool FirstActivation() override;

private:
    void FillTypes();
    bool Differs(const CTstPrbsChannel& p) const;
    bool DiffersPrbsf(const CTstPrbsChannel& p) const;
    // The item holds a setting whose send got no answer (model lock taken).
    bool Unsent(const CTstPrbsChannel& p) const;
    int m_nIndex;
    std::vector<CTstItemCombo> m_lists;
    std::array<CTstPrbsChannel, 2> m_prbs2;  // detector, generator
    std::array<CTstPrbsChannel, 2> m_prbsf;
};

class CTestingForcePageSarko : public CTestingForcePage {
public:
    CTestingForcePageSarko(CQel* root, CQelNe* ne, bool sideB);
    bool IsModified() override;
    void ShowUnsentMarks() override;
    void Redisplay() override;
    void Apply() override;
    bool HasTarvex4() const { return m_bTarvex4; }

protected:
    bool FirstActivation() override;

private:
    std::vector<CTstItemCombo> m_lists;
    QGroupBox* m_pTarvex4;
    bool m_bTarvex4 = false;
};

class CTestingForcePageZVP : public CTestingForcePage {
public:
    CTestingForcePageZVP(CQel* root, CQelNe* ne, unsigned unit);
    bool IsModified() override;
    void ShowUnsentMarks() override;
    void Redisplay() override;
    void Apply() override;

protected:
    bool FirstActivation() override;

private:
    CTstItemCombo m_tx;
};

class CTestingForceView : public CBaseView, public CTestingViewIF {
public:
    // Null without a network element, a link or an indoor unit: the window is not made.
    static CTestingForceView* Create(CTeskApp* app);
    ~CTestingForceView() override;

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
    bool SendBeforeClose(bool ask) override;
    void SetScanInterval(int seconds) override;
    void LeaveModel() override;
    void NearNodeBackToNormal() override;

    void OnRefresh();
    long SendChanges(bool question);
    // Pages in their places: general, IU A, IU B, plug-in A, plug-in B, outdoor units 1 to 4.
    CTestingForcePage* Page(int place) const { return m_pages[place].get(); }
    CTestingPropertySheet* Sheet() const { return m_pSheet; }
    CTestingForcePage* ActivePage() const;
    CTstForcedControlCore& Core() { return m_core; }
    CTstCore& Engine() { return m_engine; }
    const std::array<int, 9>& Lists() const { return m_lists; }

private:
    explicit CTestingForceView(CTeskApp* app);
    bool Build();
    std::vector<int> ListIds() const;
    // Sends the modified items with the lists paused; then notes which controls the node took into
    // a forced state from this window and which back to normal.
    long SendTracked();
    // On closing: the controls this window forced that the node still reports forced are named and
    // their normal state offered. False keeps the window open.
    bool OfferNormalState();
    // Every page shows what the node holds, except a choice the user has not sent or the node refused.
    void RedisplayKeepingUnsent();
    void ShowUnsentMarks() override;
    std::intptr_t OnCoreNotification(std::uintptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnScanStatus(std::uintptr_t wParam, std::intptr_t lParam);

    CTeskApp* m_pApp;
    CTestingPropertySheet* m_pSheet;
    std::array<std::unique_ptr<CTestingForcePage>, 9> m_pages;
    CTstForcedControlCore m_core;
    std::array<int, 9> m_lists;
    int m_nInterval = 60;
    CTstCore m_engine;
    bool m_bSingleIU = false;
    fw::MessagePort* m_pPort;
    CForcedHere m_forcedHere;
    bool m_bLeftModel = false;  // the document closed: no item is touched any more
};
