/*
 * Turns the command line into start settings: a device or a node name to connect to, and whether
 * the splash is shown. parseCommandLine strips the switch sign and feeds ParseParam one argument
 * at a time; m_nExpectedValue carries over what the next plain argument means.
 */
#include "shell/app/KestrixCmdLineInfo.h"

#include <cctype>

void CKestrixCmdLineInfo::ParseParam(const char* param, bool isSwitch, bool /*isLast*/) {
    const std::string text = param ? param : "";
    if (isSwitch) {
        std::string lower = text;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "device") {
            m_bConnectAtStart = true;
            m_nExpectedValue = 0;
            m_bShowSplash = false;
        } else if (lower == "sobriquet") {
            m_bConnectAtStart = true;
            m_nExpectedValue = 1;
            m_bShowSplash = false;
        }
        return;
    }
    if (m_nExpectedValue == 0)
        m_strDeviceName = text;
    else if (m_nExpectedValue == 1)
        m_strNodeName = text;
    // One switch takes one value: after "-device A B" the name is A, and B is ignored.
    m_nExpectedValue = 2;
}

namespace tesk {

void parseCommandLine(CKestrixCmdLineInfo& info, const std::vector<std::string>& args) {
    // Starts at 1 because args[0] is the program itself.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool isSwitch = !a.empty() && (a[0] == '-' || a[0] == '/');
        const std::string param = isSwitch ? a.substr(1) : a;
        info.ParseParam(param.c_str(), isSwitch, i + 1 == args.size());
    }
}

}  // namespace tesk
