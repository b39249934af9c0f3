// The node model as the application owns it: CQel, reading the program's settings record.
#pragma once
#include "NodeModel/Qel.h"
#include "shell/app/CoreSeams.h"
#include "shell/app/QelSettingsAdapter.h"

namespace tesk {

class QelModelCore : public ModelCore {
public:
    explicit QelModelCore(const CRegistryInfo& settings);
    CQel* GetQel() override { return &m_qel; }
    CQelNe* GetNodePtr() override { return m_qel.GetNodePtr(); }
    std::shared_ptr<CQelNe> GetNode() override { return m_qel.GetNode(); }

private:
    QelSettingsAdapter m_settings;
    CQel m_qel;
};

// Makes CreateModel build the real model.
void installQelModel();

}  // namespace tesk
