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
    // The node may have taken the command: it went out, whether or not its answer came.
    bool MayHaveReachedNode() const { return m_lWrite >= 0 || QelIsUnconfirmedWrite(m_lWrite); }

private:
    CQel* m_pModel;
    COvraCore* m_pLink;
    std::array<unsigned char, 4096> m_buffer{};
    int m_nForce = 0;
    long m_lWrite = QEL_E_CFG_COMMAND_NOT_SENT;  // the command's own result
};

namespace tesk {
// Sends "Install All" on the runner when connected and the model needs it (or force); sent tells whether
// it went (after a Cancel: whether it may have reached the node). Failures are listed by the result
// dialog; cancelled, when given, tells whether the user's Cancel ended the run; unconfirmed, when given,
// that the command failed without an answer that says the node did not take it.
void RunInstallAll(CPrgs& prgs, bool& sent, bool force, bool* cancelled = nullptr, bool* unconfirmed = nullptr);
}  // namespace tesk
