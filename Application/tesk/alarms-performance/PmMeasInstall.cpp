// Plugs the performance core, the measurement and counter windows, the counter reset and the RX-level
// tool into the application and the main frame.
#include <QTimer>

#include "alarms-performance/PmCounterWindows.h"
#include "alarms-performance/PmShellCore.h"
#include "alarms-performance/PmMeasWindows.h"
#include "alarms-performance/PmRxLevelDlg.h"
#include "node-settings/CallActor.h"
#include "shell/progress/Prgs.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/OpsSeams.h"
#include "ui/Interaction.h"

namespace {

class CPMMeasurementDoc : public CapwDocument {
public:
    void OnCloseDocument() override {
        if (auto* v = dynamic_cast<CPMMeasurementView*>(GetFirstView())) v->OnClose();
        CapwDocument::OnCloseDocument();
    }
};

class CPMErrorCounterDoc : public CapwDocument {
public:
    void OnCloseDocument() override {
        if (auto* v = dynamic_cast<CPMErrorCounterView*>(GetFirstView())) v->OnClose();
        CapwDocument::OnCloseDocument();
    }
};

}  // namespace

void tesk::installPmMeasWindows() {
    installPmCore();
    WindowClasses& measurements = shellSeams().windows[8];
    measurements.document = [] { return std::make_unique<CPMMeasurementDoc>(); };
    measurements.frame = [] { return new CPMMeasurementChildWnd; };
    measurements.view = [](CapwDocument& doc) -> QWidget* {
        auto* view = new CPMMeasurementView;
        view->m_pDoc = &doc;
        QTimer::singleShot(0, view, [view] { view->OnInitialUpdate(); });
        return view;
    };
    WindowClasses& counters = shellSeams().windows[9];
    counters.document = [] { return std::make_unique<CPMErrorCounterDoc>(); };
    counters.frame = [] { return new CPMErrorCounterChildWnd; };
    counters.view = [](CapwDocument& doc) -> QWidget* {
        auto* view = new CPMErrorCounterView;
        view->m_pDoc = &doc;
        QTimer::singleShot(0, view, [view] { view->OnInitialUpdate(); });
        return view;
    };

    // Measurements: the database first, then the choice; only OK opens the window.
    shellSeams().frameExtensions.push_back([](CapwFrameWnd& frame) {
        frame.onCommand(32126, [&frame] {
            CPMCore* core = AppPmCore();
            if (!core) return;
            // Without a database there is nothing to choose: no empty selection.
            if (!core->IsDbCreated() && !RunPmDatabase(*core, false, &frame)) return;
            if (frame.ActivateIfOpen(frame.GetDocumentSlot(8))) return;
            CPMSelectMeasurementDlg dlg(&frame);
            if (dlg.DoModal() != fw::IdOk) return;
            frame.OpenKind(8, 5516);
        });
    });

    ToolSeams& tools = toolSeams();
    tools.resetUnitsDialog = [](CapwFrameWnd& frame) {
        ResetUnitsDlg dlg(&frame);
        return dlg.DoModal() == fw::IdOk;
    };
    // The wizard's "reset all counters": every unit's counters, behind the progress window; Cancel
    // ends the wait on the node and sends to no further unit.
    tools.resetAllCounters = []() -> long {
        CPMCore* core = AppPmCore();
        if (!core) return QEL_E_FAIL;
        CCallActor reset([core] { return core->ResetAllCounters(); });
        CTeskApp* app = AfxGetTeskApp();
        CPrgs prgs(false, app ? app->GetMainFrame() : nullptr);
        prgs.SetActor(&reset);
        return prgs.Send();
    };
    // Other windows (statistics) may refresh after a reset too.
    tools.refreshCounterWindows = [previous = tools.refreshCounterWindows](CapwFrameWnd& frame) {
        if (auto* v = dynamic_cast<CPMErrorCounterView*>(frame.GetViewSlot(9))) v->RefreshCounters();
        if (previous) previous(frame);
    };
    installPmRxLevelTool();
}
