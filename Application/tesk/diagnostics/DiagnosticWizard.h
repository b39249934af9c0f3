// The main frame's diagnostic command runs the diagnostic wizard library.
#pragma once

namespace tesk {

void installDiagnosticWizard();

}  // namespace tesk
