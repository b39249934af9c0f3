// What later subsystems plug into the shell before start-up: cores, window classes and frame additions.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "shell/frame/ApwDocTemplate.h"
#include "shell/app/CoreSeams.h"

class CapwFrameWnd;

namespace tesk {

constexpr int kWindowKinds = 18;

struct ShellSeams {
    std::array<CoreFactory, static_cast<std::size_t>(CoreKind::Count)> cores;
    PrivilegeAttach attachPrivilege;
    // By window kind (index 1-18); a kind without a document factory opens nothing and its commands
    // stay disabled.
    std::array<WindowClasses, kWindowKinds + 1> windows;
    // Run once the main frame exists: subsystems add their command and message handlers here.
    std::vector<std::function<void(CapwFrameWnd&)>> frameExtensions;
    // Ends the connection (link, network element, connection state 0) when the equipment window closes.
    // Unset, the application closes the link and the network element itself.
    std::function<void(CapwFrameWnd&)> closeConnection;
    // The connection at start (the node name from the command line); false ends the program.
    std::function<bool(CapwFrameWnd&, const std::string& node)> connectAtStart;
};

// The process-wide seams; the program fills them before CTeskApp::InitInstance, tests per case.
ShellSeams& shellSeams();
void resetShellSeams();

}  // namespace tesk
