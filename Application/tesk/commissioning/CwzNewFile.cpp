#include "commissioning/CwzNewFile.h"

#include "commissioning/CwzSheet.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"

void tesk::RunNewNodeFileWizard(CapwFrameWnd& frame) {
    CTeskApp* app = AfxGetTeskApp();
    // A new file is made only while nothing is open (the command's update says the same).
    if (!app || app->GetConnectionState() != 0) return;
    CCwzPropertySheet sheet(1, &frame);
    sheet.Run();
}

void tesk::installNewNodeFileCommand() {
    shellSeams().frameExtensions.push_back(
        [](CapwFrameWnd& frame) { frame.onCommand(32217, [&frame] { RunNewNodeFileWizard(frame); }); });
}
