// Finds the serial speed a node answers at, trying a list of speeds in turn.
#pragma once
#include <string>

#include "NodeModel/ProgressInfo.h"

class COvraCore;

class CConnectBaudScan {
public:
    virtual ~CConnectBaudScan() = default;
    // Cancel gives RESULT_CANCELLED; otherwise the last test's result (not negative once a speed
    // answered). The found speed is -1 when none did.
    long Scan(CQelProgressInfo& progress, COvraCore* link, int port, int address, const std::string& speeds);
    int GetTimeout(int speed) const;

    int m_nFoundSpeed = -1;
    int m_nMinTimeout = 350;
};

class CConnectBaudScanProgressActor : public CQelProgressActor {
public:
    CConnectBaudScanProgressActor(COvraCore* link, int port, int address, const std::string& speeds)
        : m_pLink(link), m_nPort(port), m_nAddress(address), m_strSpeeds(speeds) {}

    long ActRefresh(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override { return false; }
    bool IsRefreshNeeded() override { return !m_strSpeeds.empty(); }

    CConnectBaudScan m_scan;

private:
    COvraCore* m_pLink;
    int m_nPort;
    int m_nAddress;
    std::string m_strSpeeds;
};
