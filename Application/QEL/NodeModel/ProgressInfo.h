// Progress-actor protocol: actors do long node work, sinks show it and can ask the user.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "CfgItems/QelResults.h"
#include "base/Event.h"
#include "base/MessageTarget.h"
#include "ovra/OvraResults.h"

class CCfgObject;
class COvraCore;
class CQel;
class CQelVg;
class CQelProgressInfo;

enum prgs_error_type { prgs_read_error = 1, prgs_send_error = 2 };
enum prgs_info_type { prgs_info_none = 0, prgs_info_refresh = 1, prgs_info_send = 2 };

// One entry of an actor's failure list.
class CPrgsActFailureObject {
public:
    CPrgsActFailureObject(int fe, int sb, int fault, long error, bool write)
        : m_fe(fe), m_sb(sb), m_fault(fault), m_error(error), m_write(write) {}
    virtual ~CPrgsActFailureObject() = default;

    virtual void GetCommandName(std::string& name) = 0;
    virtual void GetTargetName(std::string& name, CQel* model);
    virtual void GetCommand(std::string& command) = 0;
    virtual void GetFenkError(std::string& error) = 0;
    virtual long GetErrorCode() { return m_error; }
    virtual int GetFeNumber() { return m_fe; }

    int GetSbNumber() const { return m_sb; }
    int GetFaultNumber() const { return m_fault; }
    // 0 unit, 1 sub-block, 2 fault (also any other combination)
    int GetType() const;
    bool IsWrite() const { return m_write; }

protected:
    int m_fe;
    int m_sb;
    int m_fault;
    long m_error;
    bool m_write;
};

// A failed item. Its texts are taken when the failure is recorded, so the list stays readable
// after a rebuild deleted the item; GetCfgObject is only valid while the item lives.
class CPrgsActFailureCfgObject : public CPrgsActFailureObject {
public:
    CPrgsActFailureCfgObject(CCfgObject* item, long error, int fe, int sb, int fault, bool write);
    void GetCommandName(std::string& name) override { name = m_name; }
    void GetCommand(std::string& command) override { command = m_command; }
    void GetFenkError(std::string& error) override { error = m_fenkError; }
    int GetFeNumber() override { return m_farEnd ? 126 : m_fe; }
    CCfgObject* GetCfgObject() const { return m_item; }

private:
    CCfgObject* m_item;
    std::string m_name;
    std::string m_command;
    std::string m_fenkError;
    bool m_farEnd = false;
};

// A failure kept as texts.
class CPrgsActFailureStringObject : public CPrgsActFailureObject {
public:
    CPrgsActFailureStringObject(const std::string& name, const std::string& command, long error, int fe,
                                int sb, int fault, bool write, bool farEnd, const std::string& reason = {});
    void GetCommandName(std::string& name) override { name = m_name; }
    void GetCommand(std::string& command) override {
        if (!m_command.empty()) command = m_command;
    }
    void GetFenkError(std::string& error) override { error = m_reason; }
    int GetFeNumber() override { return m_farEnd ? 126 : m_fe; }

private:
    std::string m_name;
    std::string m_command;
    bool m_farEnd;
    std::string m_reason;
};

// The walk ended because of the link, not because of one item.
inline bool QelIsLinkStop(long r) {
    return r == QEL_E_CONNECTION_LOST || r == QEL_E_NODE_SILENT;
}

// A write whose answer never came (no answer in time, the wait cut by Cancel, the link lost): the
// command may have reached the node, so the node may hold the old value or the new one. A refusal
// is an answer and has codes of its own; a command the Cancel kept from going out is neither.
inline bool QelIsUnconfirmedWrite(long r) {
    return r == QEL_E_CFG_COMMAND_FAILED || r == QEL_E_CFG_COMMAND_FAILED_LINK || r == ovra::kTimeout ||
           r == ovra::kAnswerLost || r == ovra::kCancelled || r == ovra::kLinkLost;
}

// A command the user's Cancel kept from going out: the node keeps what it had, and an edit stays to send.
inline bool QelIsNotSent(long r) {
    return r == QEL_E_CFG_COMMAND_NOT_SENT || r == ovra::kCancelledBeforeSend;
}

// What a node's refusal says ("illegal command", "missing rights", "functional error", "the node is
// busy"), from the link's status or the code the model made of it; empty for any other code. A refusal
// carries no text of its own, and a write that keeps no error record (text and command-only items) or a
// record copied from an item must still show why the node said no.
std::string QelRefusalText(long r);
// A node's refusal as a failure result (the link reports '?', '!', '#' and busy with success codes).
long QelRefusalResult(long r);
// Why a command failed, for a failure that keeps no error record of its own: a refusal's text, or what
// the link met (no answer in time, the link lost, a Cancel); empty for any other code.
std::string QelFailureText(long r);
// A failure as the user is told it, with the node's reason when the node said no
// ("...\nThe node refused it: functional error."); the text alone when refusal is empty.
std::string QelWithRefusal(const std::string& text, const std::string& refusal);
// The same from the command's result, and that no answer came when none did.
std::string QelWithReason(const std::string& text, long r);

// A command text fit for a failure list or a log: secrets (passwords, communities, keys) masked.
std::string QelMaskSecrets(const std::string& command);
// An item's expanded command for display, secrets masked.
std::string QelItemCommandText(CCfgObject* item, bool write, int fe, int p1, int p2);

class CQelProgressActor {
public:
    using FailureList = std::list<std::unique_ptr<CPrgsActFailureObject>>;

    CQelProgressActor() = default;
    virtual ~CQelProgressActor() = default;
    CQelProgressActor(const CQelProgressActor&) = delete;
    CQelProgressActor& operator=(const CQelProgressActor&) = delete;

    virtual long ActSend(CQelProgressInfo& progress);
    virtual long ActRefresh(CQelProgressInfo& progress);
    virtual bool IsSendNeeded() { return true; }
    virtual bool IsRefreshNeeded() { return true; }

    const FailureList& GetFailureList() const { return m_failures; }
    int GetCountOfFailedItems() const;
    long GetLastError() const { return m_lastError; }
    int GetLastAction() const { return m_lastAction; }

    long AddToFailureListAsReadError(CCfgObject* item, long error, unsigned fe, unsigned sb, unsigned fault);
    long AddToFailureListAsSendError(CCfgObject* item, long error, unsigned fe, unsigned sb, unsigned fault);
    long AddToFailureListAsDefaultError(CCfgObject* item, long error, unsigned fe, unsigned sb,
                                        unsigned fault);
    long SafeAddToFailureListAsReadError(CCfgObject* item, long error, unsigned fe, unsigned sb,
                                         unsigned fault);
    long SafeAddToFailureListAsSendError(CCfgObject* item, long error, unsigned fe, unsigned sb,
                                         unsigned fault);
    long SafeAddToFailureListAsDefaultError(CCfgObject* item, long error, unsigned fe, unsigned sb,
                                            unsigned fault);
    long SafeAddToFailureListAsReadErrorParam12(CCfgObject* item, long error, unsigned fe, unsigned p1,
                                                unsigned p2);
    long SafeAddToFailureListAsSendErrorParam12(CCfgObject* item, long error, unsigned fe, unsigned p1,
                                                unsigned p2);
    long AddToFailureListAsReadError(CQelVg* anyObject, long error, unsigned fe, unsigned itemId, unsigned sb,
                                     unsigned fault);
    long AddToFailureListAsSendError(CQelVg* anyObject, long error, unsigned fe, unsigned itemId, unsigned sb,
                                     unsigned fault);
    long AddToFailureList(const std::string& name, const std::string& command, long error, unsigned fe,
                          unsigned sb, unsigned fault, const std::string& reason = {});
    // Moves the failures another actor collected to the end of this one's list, for the user to
    // see; this actor's result (its last error) stays as it was.
    void TakeFailures(CQelProgressActor& other);

protected:
    void SetLastError(long error) { m_lastError = error; }
    void SetLastAction(int action) { m_lastAction = action; }
    void DeleteFailedList();
    long AddCfg(CCfgObject* item, long error, unsigned fe, unsigned sb, unsigned fault, bool write);
    long AddSafe(CCfgObject* item, long error, unsigned fe, unsigned p1, unsigned p2, int sb, int fault,
                 bool write, bool farEndFromItem);
    long AddFromModel(CQelVg* anyObject, long error, unsigned fe, unsigned itemId, unsigned sb,
                      unsigned fault, bool write);

private:
    mutable std::mutex m_mutex;  // the result dialog may read while a worker appends
    FailureList m_failures;
    long m_lastError = 0;
    int m_lastAction = 0;
};

// The failures of reads kept apart, for another actor to take (TakeFailures) once it is known
// whether they are the user's to hear.
class CQelReadFailures : public CQelProgressActor {
public:
    CQelReadFailures() { SetLastAction(1); }
};

// The sink of one long operation. The worker writes text and position; the dialog reads them,
// clears the continue flag on cancel and answers warnings.
class CQelProgressInfo {
public:
    CQelProgressInfo();
    explicit CQelProgressInfo(prgs_info_type type);
    virtual ~CQelProgressInfo();
    CQelProgressInfo(const CQelProgressInfo&) = delete;
    CQelProgressInfo& operator=(const CQelProgressInfo&) = delete;

    virtual void SetPgMax(int max) { m_max = max; }
    virtual void SetPgPosition(int pos) { m_position = pos; }
    virtual void SetActionString(const std::string& text, int max);
    virtual void SetActionString(const std::string& text);
    virtual void EndProgress() {}
    virtual void SetProgressStatusPolling(bool) {}
    // The window that answers warnings; null when there is none.
    virtual base::MessageTarget* GetWarningProcessorHWnd() { return nullptr; }

    void AttachActor(CQelProgressActor* actor) { m_actor = actor; }
    CQelProgressActor* GetActor() const { return m_actor; }
    int GetCountOfFailedItems() const { return m_actor ? m_actor->GetCountOfFailedItems() : 0; }
    long AddReadErrorToFailureList(CCfgObject* item, long error, unsigned fe, unsigned sb, unsigned fault);
    long AddWriteErrorToFailureList(CCfgObject* item, long error, unsigned fe, unsigned sb, unsigned fault);
    CQelProgressActor& GetOwnActor() { return m_ownActor; }

    // Cancel wakes a pending warning wait too.
    void SetContinueFlag(bool goOn);
    bool GetContinueFlag() const { return m_continue.load(); }
    std::atomic<bool>* GetContinueFlagPtr() { return &m_continue; }
    void SetStopFlag(bool stop) { SetContinueFlag(!stop); }
    // A pause between a run's steps that a Cancel ends within a short slice; false once cancelled.
    bool SleepUnlessCancelled(long ms);
    bool GetStopFlag() const { return !m_continue.load(); }

    // A walk over many items ends at the first lost link, or once kSilentLimit commands in a row
    // got no answer, with one failure that says so instead of one per remaining item.
    static constexpr int kSilentLimit = 3;
    // Starts a walk over total items (0: not known).
    void SetItemCount(int total);
    void ItemDone() { ++m_itemsDone; }
    // After a failed item: 0 to go on, or QEL_E_CONNECTION_LOST / QEL_E_NODE_SILENT to end the
    // walk (the actor gets one failure for it per walk).
    long LinkFault(COvraCore* link);

    int GetPgMax() const { return m_max.load(); }
    int GetPgPosition() const { return m_position.load(); }
    std::atomic<int>* GetPgPositionPtr() { return &m_position; }
    std::string GetPgString() const;

    void SetOption(std::uint16_t option) { m_option = option; }
    bool CheckOption(std::uint16_t mask) const { return (m_option & mask) != 0; }

    // Worker side: posts "PrgrsWrngNotification" (lParam = code) and waits for the answer.
    // Returns 1 at once without a window; a cancel or AbortWarning ends the wait with 0.
    long SendWarning(long code);
    // The same, with the text that explains it (the unknown-software report): while connecting,
    // the model being built is not yet the one the window can ask.
    long SendWarning(long code, const std::string& report);
    // Window side: the text sent with the latest warning; none when it came without one.
    std::optional<std::string> GetWarningReport() const;
    // Window side: the user's answer.
    void WarningProcessed(long answer);
    // Window side: the window goes away without answering; warnings sent later are answered 0 at once.
    void AbortWarning();
    // Window side: the window opens and takes warnings again.
    void AcceptWarnings() { m_warningAborted = false; }

private:
    long PostWarning(long code, std::optional<std::string> report);

    std::atomic<int> m_max{0};
    std::atomic<int> m_position{0};
    std::atomic<bool> m_continue{true};
    std::atomic<int> m_itemsTotal{0};
    std::atomic<int> m_itemsDone{0};
    std::atomic<long> m_linkFault{0};
    mutable std::mutex m_textMutex;
    std::string m_text;
    CQelProgressActor* m_actor = nullptr;
    CQelProgressActor m_ownActor;
    std::uint16_t m_option = 1;
    prgs_info_type m_type = prgs_info_none;
    base::Event m_warningEvent{true, false};
    std::atomic<long> m_warningAnswer{0};
    std::atomic<bool> m_warningAborted{false};
    std::optional<std::string> m_warningReport;  // guarded by m_textMutex
};
