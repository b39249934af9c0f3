// The node told to install every unit it holds, under a progress window.
#pragma once
#include <array>

#include "NodeModel/ProgressInfo.h"

class COvraCore;
class CQel;
class CPrgs;

class CInstallAllProgressActor : public CQelProgressActor {
public:
    CInstallAllProgressActor(CQel* model, COvraCore* link) : m_pModel(model), m_pLink(link) {}
    long ActSend(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override;
    void SetForce(int force) { m_nForce = force; }

private:
    CQel* m_pModel;
    COvraCore* m_pLink;
    std::array<unsigned char, 4096> m_buffer{};
    int m_nForce = 0;
};

namespace tesk {
// Sends "Install All" on the runner when connected and the model needs it (or force); sent tells whether
// it went. Failures are listed by the result dialog.
void RunInstallAll(CPrgs& prgs, bool& sent, bool force);
}  // namespace tesk
