// The loopback window: a page per unit in a tabbed sheet, the window's Refresh and Send, the link
// between the two indoor-unit pages, and the question about unsent loops on closing.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "maintenance-tests/LoopbackPages.h"
#include "maintenance-tests/core/TstCore.h"
#include "maintenance-tests/core/TstLoopbackCore.h"
#include "shell/frame/BaseFrame.h"

class CTeskApp;
class QLabel;
class QTabWidget;
class QTimer;
namespace fw {
class MessagePort;
}

// A loop as its page shows it: the tab, the box around its button and the button's text ("IUA:ORVU 19:
// 2M Interface 3: Loop to interface").
std::string ShownLoopName(const std::string& page, const CTstLoopButton& button);

class CTstLoopbackView : public CBaseView {
public:
    explicit CTstLoopbackView(CTeskApp* app);
    ~CTstLoopbackView() override;

    QWidget* GetActivePageWnd() override;
    bool OnCommandHelp() override;
    CTstLoopbackPropPage* ActivePage() const;
    const std::vector<CTstLoopbackPropPage*>& Pages() const { return m_pages; }
    void SetActivePage(int index);
    // The active page takes the scanner and the side bar.
    void OnPageChanged();

    void OnRefresh();
    void OnSend();
    // The window may close (true) once unsent loops were sent or the user declined.
    bool SendBeforeClose(bool ask);
    // The window's document closes, while the node's model is still there: the scanners stop and loops
    // pressed and never sent go back. From then on the window touches no model item; its widgets may
    // outlive the model (they are deleted later).
    void LeaveModel();
    void NearNodeBackToNormal() override;
    bool HasPendingChanges() { return m_engine.IsSendNeeded(); }
    // A press on a page: the active page acts, and the linked indoor-unit page follows while linking is on.
    void OnToggle(CTstLoopbackPropPage* page, CTstLoopButton* button);

    std::int64_t GetActiveLastScanTime();
    int GetActiveScanInterval();
    int GetActiveSecondsToNextScan();
    void SetScanInterval(int seconds);
    CCfgObject* GetFarEndTimeoutItem();
    // A far-end timeout typed on any radio page and not sent yet.
    bool IsFarEndTimeoutModified();

    CTstCore& Engine() { return m_engine; }
    CTstLoopbackCore& Core() { return m_core; }
    CTstLoopbackShared& Shared() { return m_shared; }
    // Thread ids that did node work for the last refresh (tests check it stays off the UI thread).
    std::vector<std::thread::id> m_refreshThreads;

private:
    void BuildPages();
    void LinkIUPageButtons();
    void SetScanPause(bool on);
    void SendFarEndControlTimeout();
    // Sends the engine's changes; the loops the node took from this window are kept in m_loopsSetHere.
    long SendTracked(bool noCancel);
    // On closing: names the loops this window set that the node still has, and offers to release
    // them; false keeps the window open (Cancel, or a release the node refused).
    bool OfferLoopRelease();
    // Whether the node holds (or, after a set it never confirmed, may hold) the loop; the model
    // lock is held.
    bool NodeMayHoldLoop(const CTstLoopback& loop);
    // The window closes: the choices the user did not send go back.
    void PutBackUnsent();
    void ShowPageState(CTstLoopbackPropPage* page);
    void UpdateStatus();
    std::intptr_t OnCoreNotification(std::uintptr_t wParam, std::intptr_t lParam);
    std::intptr_t OnScanStatus(std::uintptr_t wParam, std::intptr_t lParam);
    class CAlarmMeasurementTestsWndDlgBar* Bar();

    CTeskApp* m_pApp;
    QTabWidget* m_pSheet;
    QLabel* m_pStatus;
    QTimer* m_pTimer;
    fw::MessagePort* m_pPort;
    std::vector<CTstLoopbackPropPage*> m_pages;
    CTstLoopbackShared m_shared;
    CTstLoopbackCore m_core;
    CTstCore m_engine;
    int m_nRate = 60;
    bool m_bTorm = false;
    CTstLoopbackPropPage* m_pRefreshPage = nullptr;
    std::set<const CCfgObject*> m_loopsSetHere;
    // Loop items with sets that got no answer since the node last confirmed one, with the values sent:
    // the node may hold any of them.
    std::map<const CCfgObject*, std::set<int>> m_unconfirmed;
    bool m_bLeft = false;
};
