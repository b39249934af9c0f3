// The protection change-over page of the node's sheet and the TFTP server page of the network
// settings sheet.
#pragma once
#include "node-settings/BinderPage.h"

class CNesPageLazyTx : public CBinderPage {
public:
    static constexpr int kQualityClass = 331, kBer3 = 332, kPriority = 504, kPortState = 505, kGroup = 506,
                         kPriorityLabel = 507, kPortStateLabel = 508;

    CNesPageLazyTx(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    bool onSetActive() override;
    void onOK() override;
    bool IndoorChangeOverSupported() const { return m_bIndoor; }

private:
    bool m_bIndoor = false;
};

class CNesTftpServer : public CBinderPage {
public:
    static constexpr int kEnable = 298;
    CNesTftpServer(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    void onOK() override;
};
