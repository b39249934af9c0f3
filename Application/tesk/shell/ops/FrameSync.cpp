// The main frame keeps the side bars of its open windows in step with shared values and settings.
#include "shell/app/TeskApp.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/frame/ApwDocument.h"
#include "shell/frame/ApwFrameWnd.h"

namespace {

// Gives null both when the slot has no document and when its frame is of another class, so callers
// need one test for a window that can't be synchronised.
CBaseFrame* frameOf(const CapwFrameWnd& main, int kind) {
    CapwDocument* doc = main.GetDocumentSlot(kind);
    return doc ? dynamic_cast<CBaseFrame*>(doc->GetFrame()) : nullptr;
}

CAlarmMeasurementTestsWndDlgBar* barOf(const CapwFrameWnd& main, int kind) {
    CBaseFrame* f = frameOf(main, kind);
    return f ? dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(f->GetDlgBar()) : nullptr;
}

// A window that isn't open is skipped without a report.
void syncTimeout(const CapwFrameWnd& main, int kind, int seconds) {
    CAlarmMeasurementTestsWndDlgBar* bar = barOf(main, kind);
    if (bar) bar->ShowControlTimeoutValue(seconds);
}

void syncRate(const CapwFrameWnd& main, int kind, const CRegistryInfo* settings) {
    CAlarmMeasurementTestsWndDlgBar* bar = barOf(main, kind);
    if (!bar || !settings) return;
    // Kind 15 has its own refresh setting; the other kinds passed here, 12, 13 and 14, share the
    // forced controls' one.
    const int rate = kind == 15 ? settings->m_nLoopsRefresh : settings->m_nForcedControlsRefresh;
    // An unchanged rate ends here, so the frame's scan interval isn't set again. When it differs,
    // the bar, the scan interval and the shown interval change together.
    if (bar->GetRate() == rate) return;
    bar->ShowRefreshRate(rate);
    if (auto* f = dynamic_cast<CAlarmMeasurementTestsFrameIF*>(frameOf(main, kind))) {
        f->SetScanInterval(rate);
        f->ShowInterval(rate);
    }
}

// The alarm or measurement window takes a new rate and logging choice.
void applyMonitoring(const CapwFrameWnd& main, int kind, int rate, bool logging) {
    CAlarmMeasurementTestsWndDlgBar* bar = barOf(main, kind);
    if (!bar) return;
    // The rate and the logging choice are compared separately, so a change in one leaves the other
    // alone. The new rate reaches the frame through its status bar, and just when the bar's rate
    // differed.
    if (bar->GetRate() != rate) {
        bar->ShowRefreshRate(rate);
        if (auto* f = dynamic_cast<CAlarmMeasurementTestsFrameIF*>(frameOf(main, kind))) f->UpdateStatusBar(0, 0, rate, 0);
    }
    if (bar->GetLogging() != logging) bar->ExchangeLoggingSetting(false);
}

}  // namespace

void CapwFrameWnd::SyncForcedControlsTimeout(int seconds) {
    syncTimeout(*this, 12, seconds);
}
void CapwFrameWnd::SyncInternalTestsTimeout(int seconds) {
    syncTimeout(*this, 13, seconds);
}
void CapwFrameWnd::SyncMeasurementInterfaceTimeout(int seconds) {
    syncTimeout(*this, 14, seconds);
}
void CapwFrameWnd::SyncLoopbacksTimeout(int seconds) {
    syncTimeout(*this, 15, seconds);
}
void CapwFrameWnd::SyncForcedControlsRate() {
    syncRate(*this, 12, m_app.GetRegistryInfo());
}
void CapwFrameWnd::SyncMeasurementInterfaceRate() {
    syncRate(*this, 14, m_app.GetRegistryInfo());
}
void CapwFrameWnd::SyncInternalTestsRate() {
    syncRate(*this, 13, m_app.GetRegistryInfo());
}
void CapwFrameWnd::SyncLoopbacksRate() {
    syncRate(*this, 15, m_app.GetRegistryInfo());
}
// Each call looks up its own window and compares its own rate, so the order doesn't matter and
// closed windows cost nothing but the lookup.
void CapwFrameWnd::SyncTestWindowRates() {
    SyncForcedControlsRate();
    SyncMeasurementInterfaceRate();
    SyncInternalTestsRate();
    SyncLoopbacksRate();
}

void CapwFrameWnd::ApplyEquipmentViewOptions() {
    const CRegistryInfo* s = m_app.GetRegistryInfo();
    auto* view = dynamic_cast<CEqvView*>(GetViewSlot(1));
    if (!s || !view) return;
    // The period is set before the refresh settings are applied below. RefreshDialog runs in both
    // cases, so the view is redrawn once with the new options even when automatic refresh is then
    // suspended.
    view->SetRefreshPeriod(s->m_nEqViewRefresh);
    view->RefreshDialog();
    if (s->m_bShowHopAndStatus)
        view->ApplyRefreshSettings();
    else
        view->SuspendAutoRefresh();
    // The loopback view shows the loops' refresh on its pages.
    if (QWidget* loops = GetViewSlot(15)) loops->update();
}

void CapwFrameWnd::ApplyCurrentAlarmsOptions() {
    // Without settings nothing is applied, and the window keeps its present rate and logging
    // choice.
    if (const CRegistryInfo* s = m_app.GetRegistryInfo()) applyMonitoring(*this, 2, s->m_nAlarmsRefreshRate, s->m_bAlarmLogging);
}

void CapwFrameWnd::ApplyMeasurementOptions() {
    if (const CRegistryInfo* s = m_app.GetRegistryInfo())
        applyMonitoring(*this, 8, s->m_nMeasurementsRefresh, s->m_bMeasurementLogging);
}
