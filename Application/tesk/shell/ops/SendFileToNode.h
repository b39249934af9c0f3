// Sending the open node file to a node: one attempt after another until the node takes it, the user
// stops, or a difference can't be mended here.
#pragma once
#include <memory>
#include <string>

#include "NodeModel/ProgressInfo.h"

class CapwFrameWnd;
class CTeskApp;
class CCfgObject;

class CSendFileToNodeRun {
public:
    // What one attempt brought back.
    struct Attempt {
        long result = 0;
        std::string report;     // the structural comparison text
        int failingKind = -1;   // kind of the unit that failed the hardware check
        int failingUnit = -1;   // its unit number
        std::string unitName;   // and its names, for the radio sheet's title
        std::string unitType;
    };

    CSendFileToNodeRun(CapwFrameWnd* frame, CTeskApp& app);
    virtual ~CSendFileToNodeRun() = default;

    // The loop over attempts (the link is open); the last attempt's result.
    long Run();

    // Resets of the active indoor unit after which the attempt is given up.
    static constexpr int kMaxResets = 3;
    int GetResetCount() const { return m_nResets; }
    int GetAttemptCount() const { return m_nAttempts; }
    const std::string& GetPresentedPassword() const { return m_strPassword; }

protected:
    // One send of the file with the password to present.
    virtual Attempt SendOnce(const std::string& password);
    // Resets the node's active indoor unit and waits for it; negative when it failed (already shown).
    virtual long ResetActiveUnit();
    virtual void ShowComparison(const std::string& report);
    virtual bool OpenPortSheet(long code);
    virtual bool OpenRadioSheet(int unit, const std::string& title);
    // The password dialog; true with the typed password.
    virtual bool AskPassword(std::string& password);
    // The failures of the last attempt in the result dialog.
    virtual void ShowSendFailure(long result, int messageId);
    // The node's next protection mode, which the send replaced with the file's, given back when the
    // restart that takes it was not made; the user is told how it went.
    virtual void PutBackNextMode();

    CapwFrameWnd* m_pFrame;
    CTeskApp& m_app;

private:
    friend class CSendFileToNodeRunAccess;
    int m_nResets = 0;
    int m_nAttempts = 0;
    int m_nStage = 0;
    std::string m_strPassword;
    int m_nProtection = 0;
    int m_nLmp = 2;
    int m_nFenk = 2;
    std::unique_ptr<CQelProgressActor> m_pActor;  // the last attempt's, for its failure list
};

namespace tesk {
// Result codes of a file send that the loop answers.
constexpr long kSendFileNoPassword = 0x02100401;
constexpr long kSendFileBadPassword = 0x02100402;
constexpr long kSendFileFenkPortDiffers = 0x02100403;
constexpr long kSendFileLmpDiffers = 0x02100404;
constexpr long kSendFileOpModesDiffer = 0x02100405;
constexpr long kSendFileResetActiveUnit = 0x02100406;
}  // namespace tesk
