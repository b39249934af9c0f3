// The measurement-interface window: per indoor unit, which signal its measurement-point connector
// carries and, for a signal of one channel, which channel.
#pragma once
#include <array>
#include <memory>

#include "maintenance-tests/TestSheet.h"
#include "maintenance-tests/TestWindowFrame.h"

class CCfgIntInt;
class QComboBox;
class QLabel;
class QGroupBox;
namespace fw {
class MessagePort;
}

class CTestingMeasInterfacePage : public QWidget {
public:
    CTestingMeasInterfacePage(CQel* root, CQelNe* ne, bool singleIU, bool sideB);
    void SetUnit(unsigned unit) { m_nUnit = unit; }
    void SetList(CTstForcedControlCore* core, int id) {
        m_pCore = core;
        m_nList = id;
    }
    int GetList() const { return m_nList; }
    void Activate();
    void OnSignalChanged();
    // keepUnsent (after a scan, Refresh or Send): a signal or channel the user chose and the node has
    // not confirmed stays.
    void Redisplay(bool keepUnsent = false);
    bool Validate() const;
    void Apply();
    bool IsModified() const;
    // The signal and its channel carry the unsent mark while the node does not have them.
    void ShowUnsentMarks();
    QComboBox* Signal() const { return m_pSignal; }
    QComboBox* Channel() const { return m_pChannel; }
    QLabel* NoChannelReason() const { return m_pNoChannel; }
    QGroupBox* ChannelGroup() const { return m_pGroup; }
    CCfgIntInt* Item() const { return m_pItem; }
    const char* Title() const;

private:
    void Bind();
    void ShowItem();
    void FillChannels(int type);
    // The channel the node holds for its own signal when this unit does not offer it.
    void AddNodesChannel(int type);
    // The offered entry of that channel, -1 when none.
    int OfferedIndex(int type, long unit, long sb) const;
    bool NodesChannelChosen() const;
    // What an empty channel list says for a signal type: in the box, what is missing; beside it, why
    // nothing can be chosen.
    struct NoChannel {
        const char* missing;
        const char* reason;
    };
    NoChannel NoChannelText(int type) const;
    bool Differs(int type, long unit, long sb) const;
    CQel* m_pRoot;
    CQelNe* m_pNe;
    bool m_bSingleIU;
    bool m_bSideB;
    QGroupBox* m_pGroup;
    QComboBox* m_pSignal;
    QComboBox* m_pChannel;
    QLabel* m_pNoChannel = nullptr;  // the reason of an empty channel list
    unsigned m_nUnit = 0;
    bool m_bBound = false;
    int m_nList = -1;
    CTstForcedControlCore* m_pCore = nullptr;
    CCfgIntInt* m_pItem = nullptr;
    bool m_bActivated = false;
};

class CTestingMeasureView : public CBaseView, public CTestingViewIF {
public:
    static CTestingMeasureView* Create(CTeskApp* app);
    ~CTestingMeasureView() override;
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
    CTestingMeasInterfacePage* Page(int i) const { return m_units[i] >= 0 ? m_pages[i].get() : nullptr; }
    CTestingPropertySheet* Sheet() const { return m_pSheet; }
    CTstForcedControlCore& Core() { return m_core; }
    CTstCore& Engine() { return m_engine; }

private:
    explicit CTestingMeasureView(CTeskApp* app);
    bool Build();
    std::vector<int> ListIds() const;
    CTeskApp* m_pApp;
    int m_nInterval = 60;
    CTestingPropertySheet* m_pSheet;
    std::array<int, 2> m_units{-1, -1};
    std::array<std::unique_ptr<CTestingMeasInterfacePage>, 2> m_pages;
    CTstForcedControlCore m_core;
    std::array<int, 2> m_lists{-1, -1};
    CTstCore m_engine;
    CForcedHere m_forcedHere;
    bool m_bSingleIU = false;
    bool m_bLeftModel = false;
    fw::MessagePort* m_pPort;
};
