/*
 * Tries the serial speeds of a comma-separated list one after another and stops at the first one
 * that answers. The progress actor's ActRefresh runs Scan, which builds two address strings for
 * each speed and hands them to the link's TestConT. The speed is left in m_nFoundSpeed; the return
 * value tells failure or cancel.
 */
#include "shell/connect/ConnectBaudScan.h"

#include <cctype>
#include <vector>

#include "base/Clock.h"
#include "base/Format.h"
#include "ovra/OvraCore.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsStrings.h"

// Slower lines get longer timeouts, and m_nMinTimeout can only raise them. A speed of 300 falls in
// the second step and gets 900; 2400 and above get 350.
int CConnectBaudScan::GetTimeout(int speed) const {
    int t = 350;
    if (speed < 300)
        t = 1200;
    else if (speed < 600)
        t = 900;
    else if (speed < 1200)
        t = 750;
    else if (speed < 2400)
        t = 550;
    return t < m_nMinTimeout ? m_nMinTimeout : t;
}

long CConnectBaudScan::Scan(CQelProgressInfo& progress, COvraCore* link, int port, int address,
                            const std::string& speeds) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    // Empty entries are dropped, so "9600,,19200" gives two tokens.
    while (start <= speeds.size()) {
        const auto comma = speeds.find(',', start);
        const std::string t = speeds.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!t.empty()) tokens.push_back(t);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (tokens.empty()) return 0;
    const std::string test = tesk::PrgsStr(216), second = tesk::PrgsStr(217), init = tesk::PrgsStr(212),
                      trying = tesk::PrgsStr(213);
    if (test.empty() || second.empty() || init.empty() || trying.empty()) return QEL_E_FAIL;
    if (!link) return QEL_E_FAIL;

    progress.SetActionString(init, static_cast<int>(tokens.size()));
    m_nFoundSpeed = -1;
    int failures = 0;
    long result = 0;
    for (const std::string& token : tokens) {
        // Looked at before the cancel flag, so a cancel after a speed has answered still returns
        // that test's result.
        if (m_nFoundSpeed != -1) break;
        if (!progress.GetContinueFlag()) return RESULT_CANCELLED;
        std::size_t digit = 0;
        while (digit < token.size() && !std::isdigit(static_cast<unsigned char>(token[digit]))) ++digit;
        // One entry without a digit ends the whole scan.
        if (digit == token.size()) return QEL_E_FAIL;
        std::size_t end = digit;
        long long value = 0;
        // The bound lets value reach at most 999999999, which fits an int.
        while (end < token.size() && std::isdigit(static_cast<unsigned char>(token[end])) && value < 100000000)
            value = value * 10 + (token[end++] - '0');
        const int speed = static_cast<int>(value);
        const int t = GetTimeout(speed);
        progress.SetActionString(base::formatTemplate(trying.c_str(), speed));
        std::string address1 = base::formatTemplate(test.c_str(), port, speed, t, address, t);
        std::string address2 = base::formatTemplate(second.c_str(), 0, t);
        BYTE flag = 1;
        result = link->TestConT(address1, 0, address2, &flag);
        base::sleepMs(100);
        if (result < 0) {
            ++failures;
            progress.SetPgPosition(failures);
        } else {
            m_nFoundSpeed = speed;
        }
    }
    return result;
}

long CConnectBaudScanProgressActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    return m_scan.Scan(progress, m_pLink, m_nPort, m_nAddress, m_strSpeeds);
}
