// File > New: the wizard builds a node file from hardware chosen by hand, offline.
#pragma once

class CapwFrameWnd;

namespace tesk {
// Runs the New File Wizard over the frame.
void RunNewNodeFileWizard(CapwFrameWnd& frame);
// Gives the main frame its New command.
void installNewNodeFileCommand();
}  // namespace tesk
