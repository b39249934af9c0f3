#include "diagnostics/DiagnosticWizard.h"

#include "NodeClient.h"
#include "NodeStrategies.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/OpsSeams.h"
#include "ui/MedrinWizard.h"

namespace tesk {

void installDiagnosticWizard() {
    medrin::RegisterNodeFamilies();
    toolSeams().testWizard = [](const std::string& waypoint, const std::string& nodeType) {
        // The wizard talks to the node through the program's link, never a second one beside it.
        CTeskApp* app = AfxGetTeskApp();
        struct Lent {
            explicit Lent(COvraCore* link) { medrin::LendProgramLink(link); }
            ~Lent() { medrin::LendProgramLink(nullptr); }
        } lent(app ? app->GetCommCore() : nullptr);
        medrin::TestWizard(0, waypoint.c_str(), nodeType.c_str(), 0);
    };
    // Exit, once its questions are answered, closes an open wizard as the wizard's Cancel does: a
    // running test is stopped and puts the node back first, a read of the node is cancelled first.
    shellSeams().frameExtensions.push_back([](CapwFrameWnd& frame) {
        frame.m_closeCheck = [before = frame.m_closeCheck] {
            return (!before || before()) && medrin::CloseOpenWizard();
        };
    });
}

}  // namespace tesk
