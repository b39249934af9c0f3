// Telling the node to install every unit it holds: the progress actor and the runner step that decides
// whether anything needs installing, sends under the progress window and reports a failure.
#pragma once
#include <array>

#include "NodeModel/ProgressInfo.h"

class CPrgs;
class CQel;
class COvraCore;

class CInstallAllProgressActor : public CQelProgressActor {
public:
    CInstallAllProgressActor(CQel* model, COvraCore* link) : m_pModel(model), m_pLink(link) {}

    long ActSend(CQelProgressInfo& progress) override;
    // True when forced; otherwise whether some unit is present but not installed, or installed but
    // no longer present.
    bool IsSendNeeded() override;
    void SetForce(int force) { m_nForce = force; }

private:
    CQel* m_pModel;
    COvraCore* m_pLink;
    std::array<unsigned char, 4096> m_buffer{};
    int m_nForce = 0;
};

namespace tesk {
// On a runner the caller made (Cancel enabled, default caption): connected only, sends "Install All"
// when needed (or forced). sent: whether the command went out (a cancelled send counts as sent).
void RunInstallAll(CPrgs& runner, bool& sent, bool force);
}  // namespace tesk
