/*
 * Ties the loopback view to the shell's frames and documents. The frame and the document look the
 * view up by cast on each call and forward to it, so without a view a call does nothing or answers
 * null, false or "may close". On closing, the document lets the view send its changes, then has it
 * leave the model before the base class closes. The install function enters factories for
 * document, frame and view under each window number.
 */
#include "maintenance-tests/LoopbackWindow.h"

#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/InternalTests.h"
#include "maintenance-tests/LoopbackView.h"
#include "maintenance-tests/MeasureWindow.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"

namespace {
constexpr int kLoopbackWindow = 15;
}

// The base call comes first because View() reads the view back from the frame.
void CTstLoopbackChildWnd::SetView(QWidget* view) {
    CBaseFrame::SetView(view);
    CreateDlgBar(CAlarmMeasurementTestsWndDlgBar::TemplateOf(CAlarmMeasurementTestsWndDlgBar::BarKindOf(kLoopbackWindow)));
    // The side bar exists now: the active page sets up its far-end timeout there.
    if (CTstLoopbackView* v = View()) v->OnPageChanged();
}

CBaseWndDlgBar* CTstLoopbackChildWnd::MakeDlgBar() {
    return new CAlarmMeasurementTestsWndDlgBar(kLoopbackWindow);
}

CTstLoopbackView* CTstLoopbackChildWnd::View() const {
    return dynamic_cast<CTstLoopbackView*>(GetView());
}

void CTstLoopbackChildWnd::SetScanInterval(int seconds) {
    if (CTstLoopbackView* v = View()) v->SetScanInterval(seconds);
}

CCfgObject* CTstLoopbackChildWnd::GetFarEndTimeoutItem() {
    CTstLoopbackView* v = View();
    return v ? v->GetFarEndTimeoutItem() : nullptr;
}

CTstLoopbackView* CTstLoopbackDoc::View() const {
    return dynamic_cast<CTstLoopbackView*>(GetFirstView());
}

bool CTstLoopbackDoc::HasPendingChanges() {
    CTstLoopbackView* v = View();
    return v && v->HasPendingChanges();
}

// Passes false so that the view sends without its closing question, where SaveModified passes
// true; without a view nothing is unsent and the answer is true.
bool CTstLoopbackDoc::SendPendingChanges() {
    CTstLoopbackView* v = View();
    return !v || v->SendBeforeClose(false);
}

bool CTstLoopbackDoc::SaveModified() {
    CTstLoopbackView* v = View();
    return !v || v->SendBeforeClose(true);
}

void CTstLoopbackDoc::OnCloseDocument() {
    if (CTstLoopbackView* v = View()) v->LeaveModel();
    CapwDocument::OnCloseDocument();
}

namespace tesk {

// Each entry is filled completely before it is moved into the table, as the local is not usable
// afterwards.
void installMaintenanceTests() {
    WindowClasses c;
    c.document = [] { return std::make_unique<CTstLoopbackDoc>(); };
    c.frame = [] { return new CTstLoopbackChildWnd; };
    c.view = [](CapwDocument&) -> QWidget* { return new CTstLoopbackView(AfxGetTeskApp()); };
    shellSeams().windows[kLoopbackWindow] = std::move(c);

    WindowClasses force;
    force.document = [] { return std::make_unique<CTestingDoc>(); };
    force.frame = [] { return new CTestingChildWnd(kForcedControlsWindow); };
    force.view = [](CapwDocument&) -> QWidget* { return CTestingForceView::Create(AfxGetTeskApp()); };
    shellSeams().windows[kForcedControlsWindow] = std::move(force);

    WindowClasses internal;
    internal.document = [] { return std::make_unique<CTestingDoc>(); };
    internal.frame = [] { return new CTestingChildWnd(kInternalTestsWindow); };
    internal.view = [](CapwDocument&) -> QWidget* { return CTestingInternalView::Create(AfxGetTeskApp()); };
    shellSeams().windows[kInternalTestsWindow] = std::move(internal);

    WindowClasses measure;
    measure.document = [] { return std::make_unique<CTestingDoc>(); };
    measure.frame = [] { return new CTestingChildWnd(kMeasurementInterfaceWindow); };
    // Create may answer null: it deletes the view when Build finds no indoor unit or cannot bind
    // the engines.
    measure.view = [](CapwDocument&) -> QWidget* { return CTestingMeasureView::Create(AfxGetTeskApp()); };
    shellSeams().windows[kMeasurementInterfaceWindow] = std::move(measure);
}

}  // namespace tesk
