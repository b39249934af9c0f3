#include "diagnostics/DiagnosticWizard.h"

#include "shell/ops/OpsSeams.h"
#include "NodeStrategies.h"
#include "ui/MedrinWizard.h"

namespace tesk {

void installDiagnosticWizard() {
    medrin::RegisterNodeFamilies();
    toolSeams().testWizard = [](const std::string& waypoint, const std::string& nodeType) {
        medrin::TestWizard(0, waypoint.c_str(), nodeType.c_str(), 0);
    };
}

}  // namespace tesk
