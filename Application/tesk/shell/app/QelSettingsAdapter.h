// Hands the model the settings it reads, straight from the program's settings record.
#pragma once
#include "NodeModel/QelSettingsIF.h"
#include "shell/app/RegistryInfo.h"

namespace tesk {

class QelSettingsAdapter : public CQelSettingsIF {
public:
    explicit QelSettingsAdapter(const CRegistryInfo& info) : m_info(info) {}
    bool GetSwdlContinue() const override { return m_info.m_bSwdlContinue; }
    bool GetVersionChecking() const override { return m_info.m_bVersionChecking; }
    bool GetVersionCheckingMajor() const override { return m_info.m_bVersionCheckingMajor; }

private:
    const CRegistryInfo& m_info;
};

}  // namespace tesk
