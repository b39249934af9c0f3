// The program's command line: "device" or "sobriquet" with a value asks for a connection at start.
#pragma once
#include <string>
#include <vector>

class CKestrixCmdLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen, FileNothing };

    virtual ~CKestrixCmdLineInfo() = default;

    // One parameter as the parser hands it over: a switch has lost its leading '/' or '-'.
    virtual void ParseParam(const char* param, bool isSwitch, bool isLast);

    // What the framework's parser record holds.
    bool m_bShowSplash = true;
    ShellCommand m_nShellCommand = FileNew;

    bool m_bConnectAtStart = false;
    std::string m_strDeviceName;
    std::string m_strNodeName;
    int m_nExpectedValue = 2;  // 0 device name, 1 node name, 2 none
};

namespace tesk {
// Feeds every argument after the program name to info.ParseParam, in order.
void parseCommandLine(CKestrixCmdLineInfo& info, const std::vector<std::string>& args);
}  // namespace tesk
