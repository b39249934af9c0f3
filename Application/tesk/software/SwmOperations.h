// The software window's behaviour without widgets: the banks list, the task queue, the operation
// chains driven by the core's reports, the command enable rules and the download checks.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SwmDocCore.h"

// Operation word bits.
namespace swmop {
constexpr std::uint16_t kRead = 0x01, kActivate = 0x02, kCancelStba = 0x04, kErase = 0x08, kValidate = 0x10,
                        kDownload = 0x20, kUserLabel = 0x40, kCopy = 0x80;
// The operations on the selected banks (not queued as tasks).
constexpr std::uint16_t kBankOperations = kActivate | kCancelStba | kErase | kValidate | kUserLabel;
}

// The window's operation state (one software window per program).
struct SwmOpState {
    std::uint16_t word = 0;
    long activeTid = -1;
    int phase = -1;
    long lastError = 100;
    int unitCursor = -1;
    bool followUp = false;
    bool loaded = false;
    int stepCounter = 0;
    int stepOffset = 0;
    int totalSteps = 0;
    bool stopping = false;
    bool closing = false;
    bool nextTaskStarted = false;
};

// What the window shows for the logic; the widgets implement it, tests record it.
class SwmUi {
public:
    virtual ~SwmUi() = default;
    virtual void ShowError(const std::string& text) {}
    // The window is gone for the user (closed while its node read ran): it tells nothing more.
    virtual bool Closed() const { return false; }
    virtual bool AskYesNo(const std::string& text) { return true; }
    virtual bool AskOkCancel(const std::string& text) { return true; }
    virtual void SetStatusText(const std::string& text) {}
    virtual void SetWaitCursor() {}
    virtual void RestoreCursor() {}
    virtual void BanksChanged() {}
    virtual void TasksChanged() {}
    virtual void UpdatePropertyWindow() {}
    // After a successful activation: the main window re-reads the node (reset: the units restarted).
    virtual void RefreshAfterActivated(bool reset) {}
    virtual void SuspendAutoRefresh() {}
    virtual void ApplyRefreshSettings() {}
};

struct SwmBankRow {
    std::shared_ptr<CSwmSwUnit> unit;
    std::array<std::string, 6> texts;
    bool selected = false;
};

struct SwmTask {
    int key = 0;  // stays with the task; progress bars are filed under it
    std::unique_ptr<CSwmTasksViewItem> item;
    std::string source, destination;
    bool hasBar = false;
    int barMax = 0;
    int barPos = 0;
    bool selected = false;
    long stoppedTid = -1;  // the transaction stopped for this row, whose worker may still report
    // What the node last said of the task's banks: given back when the task is removed before it ran.
    struct NodeState {
        CSwmSwUnit* unit = nullptr;
        std::uint16_t activity = 0;
        bool pending = false;
    };
    std::vector<NodeState> nodeStates;
};

// Texts of the tasks list.
namespace swmtext {
inline const std::string kPending = "pending... ";
inline const std::string kWorking = "working";
inline const std::string kLabelNotAllowed = "The user label may not hold a carriage return, a line feed or a comma.";
inline const std::string kRunning = "...";
inline const std::string kFailed = "failed";
inline const std::string kStopped = "stopped by the user";
inline const std::string kStoppedBeforeStart = "stopped before the node started copying";
inline const std::string kStopNotConfirmed = "stop not confirmed";
inline const std::string kSucceeded = "succeeded";
}  // namespace swmtext

// What the download check needs to tell the user.
struct SwFileCompatibilityCheckData {
    std::string fileProgramId, fileVersion, unitType, productCode, bankVersion, hardwareVersion;
    // Why the target bank's download state was not read (verdict -97).
    std::string stateNotRead;
    // Why the unit's product code was not read (verdict -93).
    std::string productCodeNotRead;
};

// Command ids of the window.
namespace swmcmd {
constexpr int kRefresh = 32091, kProperties = 32136, kUserLabel = 32138, kErase = 32139, kActivate = 32140,
              kCancelStba = 32141, kValidate = 32143, kDownload = 32142, kCopy = 1012, kStop = 32146,
              kRemove = 1013, kResetCheck = 1014, kClose = 327, kPrint = 57607, kPreview = 57609;
}

class CSwmWindowLogic {
public:
    CSwmWindowLogic(CSwmDocCore& doc, SwmUi& ui);
    ~CSwmWindowLogic();

    SwmOpState& State() { return m_state; }
    CSwmDocCore& Doc() { return m_doc; }

    // --- banks list
    std::vector<SwmBankRow>& Rows() { return m_rows; }
    int FocusedRow() const { return m_focused; }
    void SetFocusedRow(int row) { m_focused = row; }
    void SelectOnly(int row);
    int SelectedCount() const;
    int FirstSelected() const;
    std::string GetUnitName(const CSwmSwUnit& unit) const;
    std::array<std::string, 6> GetColumnTexts(const CSwmSwUnit& unit) const;
    void FillBanksList();
    void UpdateRowTexts();
    // onlyRow >= 0: that row alone, selected or not.
    bool BuildSelection(const std::string& path, int onlyRow = -1);
    bool resetAfterActivation = false;

    // --- operations
    int OnInitialUpdate();
    void StartConfigurationRead();
    void OnRefresh();
    void Validate();
    void CancelStba();
    void Erase();
    void Activate();
    // bank: the bank the label was typed for (the dialog's or the property window's), else the selection.
    void ChangeUserLabel(const std::string& label, const CSwmSwUnit* bank = nullptr);
    // The user marked the copy targets (SetSelectedForCopy) for the first selected row.
    void CopyToMarkedTargets();
    void OnCoreReport(const SSwmTransactionReport& r);
    // A bank operation or the read of the banks under way can be stopped (the side bar's Stop while
    // the banks list is active).
    bool CanStopOperation() const;
    // Asks it to stop and returns at once: nothing more of it goes out, and once its worker reports
    // its end the user is told it was stopped.
    void StopOperation();
    // The read of the banks waits on the node (its file transfer or a compatibility read).
    bool CanStopRead() const;
    // Ends that read at once, saying nothing: every unit's row says not read and Refresh reads again.
    void StopRead();

    // --- tasks
    std::vector<SwmTask>& Tasks() { return m_tasks; }
    void AddDownloadTask(const CSwmSelItem& entry, int index, long tid);
    void AddCopyTask(CSwmSwUnit* source, const CSwmSelItem& entry, int index, long tid);
    long StartNextPendingTask();
    int OnTaskEnded(long tid);
    void OnTaskReport(int kind, long value);
    void StopActiveTask();
    void RemoveSelectedTasks();
    // Asks, then stops what runs: 1 when the window may close.
    int QueryCloseTasks();
    // The questions alone: a road that asks other windows after this one (Disconnect, Exit) stops the
    // work only once every answer let the window close.
    bool AgreeToCloseTasks();
    void StopTasksForClose();
    SwmTask* ActiveTask();

    // --- enable rules (the banks view's and the tasks view's)
    bool IsCommandEnabled(int id) const;
    // Why a command the user may look for is disabled (the button's tooltip); empty when there is
    // nothing particular to say.
    std::string DisabledReason(int id) const;
    bool CanDownload() const;
    bool CanCopy() const;
    bool CanStopActiveTask() const;
    bool CanRemoveTask() const;
    bool CanCloseWindow() const;
    // Download allowed on the node's management port (settings "Fenk SWDL" when the port is 0).
    bool downloadOnPortAllowed = true;

    // --- download preparation
    int CheckDownloadCompatibility(const std::string& path, SwFileCompatibilityCheckData& data);
    // 6 Yes, 7 No.
    int ShowCompatibilityVerdict(int verdict, const std::string& path, const SwFileCompatibilityCheckData& data);
    int TestDownloadChannel();
    // The user picked path in the image dialog.
    void PrepareDownload(const std::string& path);

    // --- copy targets: rows offered for the first selected row, as {row, entry text}.
    std::vector<std::pair<int, std::string>> CopyTargets() const;

    // The print text of the banks list (the units' own program ids and versions).
    std::string BuildPrintText() const;

private:
    // Empties the core's selection, then builds it from the selected rows.
    bool buildFreshSelection(const std::string& path);
    // Shows an error report of operation: the unit, its bank and the node's reason when named, then
    // after.
    void showFailure(const std::string& operation, const SSwmTransactionReport& r, const std::string& after = {});
    // "unit - bank n" of a report that names them ("" when it does not).
    std::string bankName(const SSwmTransactionReport& r) const;
    // A stopped copy's worker said how the stop ended on the node: its row (if still listed) says so,
    // and a stop the node did not confirm is told with the bank and why.
    void stopOutcome(const SSwmTransactionReport& r);
    void endOperation();
    void endReadFailed(bool message);
    bool startOperation(std::uint16_t bit, long tid, const std::string& failure);
    void readChain(const SSwmTransactionReport& r);
    // The name the core gives a unit number ("" when it has none).
    std::string feName(int unit) const;
    // The unit as the user is told of it: its name, else "Unit n".
    std::string unitText(int unit) const;
    // The read of the banks after an operation ended short (failedUnit: the unit whose file transfer
    // failed; -1 where it ended is not known): the units it did not read show "Not read", and what the
    // user is told of them.
    std::string refreshEndedShort(int failedUnit);
    // The read of the banks after an operation: a unit whose list the node refused is noted (true),
    // and the read goes on to the other units.
    bool noteRefusedList(const SSwmTransactionReport& r);
    // Starts that read (its refusals noted afresh).
    long refreshBanks();
    // What the user is told of the units whose list the node refused, with its reasons ("" for none);
    // after names the operation the read followed ("" for the opening read). Told once.
    std::string refusedListsText(const std::string& after);
    static std::string joinTexts(const std::string& first, const std::string& second);
    // The message of a configuration read that ended before its file transfer (a negative id) at the
    // unit of the read's cursor.
    std::string readFailure(long result) const;
    // Names, once the read is over, the units that did not answer and the banks whose release name
    // the node did not give.
    void tellUnreadReleaseNames();
    // Starts the read of the unit at cursor, passing over far units that do not answer; past the
    // last unit, the first compatibility read (phase 1).
    long readUnitsFrom(int& cursor, int& phase);
    // What the user is told of the units the last read left unread ("" for none); after names the
    // operation the read followed.
    std::string unitsNotReadText(const std::string& after) const;
    // A refresh after an operation that did not start (silent units, a cancel, a read that could not
    // be set up): says so.
    void refreshNotStarted(long result, const std::string& after);
    long refreshAfterActivation();
    // The activation ended without the units' reset (mayHaveReset: a reset the node left unanswered):
    // the banks are read again to show what the node holds.
    void readBanksWithoutReset(bool mayHaveReset = false);
    void activationChain(const SSwmTransactionReport& r);
    void activationFailed();
    void operationChain(const SSwmTransactionReport& r);
    // The reports of the running download or copy.
    void taskChain(const SSwmTransactionReport& r);
    // A task that failed and whose worker has not reported its end yet (-1: none).
    long m_failedTask = -1;
    // The last task ended while a bank operation ran: the list is read once that operation ends.
    bool m_readAfterOperation = false;
    void readAfterTasks();
    long startTask(SwmTask& task);
    void setTaskUnitsActivity(int code);
    void finishActiveTask();
    // Deletes a task's own entry from the core's selection.
    void dropSelectionEntry(const CSwmSelItem& own);
    void completeActiveTask();
    // before: what the node said of the banks before the window marked them waiting.
    void addQueuedTasks(CSwmSwUnit* copySource, const std::vector<SwmTask::NodeState>& before);
    static bool involves(const SwmTask& task, const CSwmSwUnit* unit);
    // What the node last said of unit: as a task queued or running on it keeps it, else as before
    // holds it, else as the bank shows it.
    SwmTask::NodeState nodeStateOf(CSwmSwUnit* unit, const std::vector<SwmTask::NodeState>& before) const;
    // A pending task was removed: its bank shows what the tasks left on it hold it for, else what the
    // node last said of it.
    void giveBack(const SwmTask::NodeState& state);
    void removeTaskBar(SwmTask& t) { t.hasBar = false; }
    bool bankMatches(const SwmBankRow& row, bool (*rule)(const CSwmSwUnit&)) const;
    // A bank of a unit the last read did not reach: what the node holds there is not known, and no
    // operation is sent to it on the strength of what the window held before.
    bool isBankUnread(const CSwmSwUnit* unit) const;
    std::string unreadBankText(const CSwmSwUnit& unit) const;
    // An operation on the selected banks (or on row onlyRow alone) that takes in a bank not read is
    // refused, saying why: true when refused.
    bool refuseUnreadBanks(int onlyRow = -1);
    // An operation with no bank selected sends nothing and says why: true when refused.
    bool refuseNoBank();
    std::vector<std::shared_ptr<CSwmSwUnit>> selectedBanks() const;
    // The banks selected when the operation's question was asked are no longer those of a read list
    // (the read after a task came in meanwhile): nothing is sent, saying why. True when refused.
    bool refuseChangedBanks(const std::vector<std::shared_ptr<CSwmSwUnit>>& asked);
    // The bank the enable rules of command id look at when it is not read (null when it is read).
    const CSwmSwUnit* unreadBankFor(int id) const;

    CSwmDocCore& m_doc;
    SwmUi& m_ui;
    SwmOpState m_state;
    std::vector<SwmBankRow> m_rows;
    int m_focused = -1;
    std::vector<SwmTask> m_tasks;
    int m_nextKey = 1;
    bool m_multiRemove = false;
    bool m_stopped = false;
    int m_progressMax = 0;
    std::set<long> m_stoppedTids;
    // The units whose file transfer failed in the read under way (the opening read, or the read after
    // an operation), with the transfer's reason.
    std::map<int, std::string> m_transferFailed;
    // The rows of a read that got nothing: each unit's row says it was not read.
    void fillNotRead();
    SwmBankRow notReadRow(int unit) const;
    // A bank operation asked to stop whose worker has not reported its end yet (tid -1: none).
    struct AskedStop {
        long tid = -1;
        std::uint16_t operation = 0;
        bool refreshing = false;
    } m_operationStop;
    // The stopped task whose worker has not reported its end yet: the next task waits for it.
    long m_taskStop = -1;
    void endStoppedOperation();
    void taskStopAsked(long tid);
    // Stops the bank operation under way as its window closes, and gives the equipment window its
    // status read back when an activation had taken it.
    void closeOperation();

    // The selected banks as the node last gave them, kept while an operation runs on them: one the
    // node refused or the user stopped puts them back rather than leave the window's own "Waiting".
    struct HeldBank {
        std::shared_ptr<CSwmSwUnit> unit;
        int index = -1;  // the selection item's index
        std::uint16_t activity = 0;
        bool pending = false;
        bool done = false;  // the node took the operation on this bank
    };
    std::vector<HeldBank> m_held;
    bool m_resetFailed = false;  // the activation was taken, its unit reset failed
    void noteBankDone(const SSwmTransactionReport& r);
    bool anyBankDone() const;
    // Puts back what the node said of the held banks; those it took the operation on show
    // doneActivity instead (-1: put back as well).
    void putBackBanks(int doneActivity);
    // The core's selection made of the held banks again: the reset and the read of the banks after an
    // operation are its own units', whatever download or copy was queued meanwhile.
    void selectHeldBanks();

    // The selection and the focused row kept over a read of the whole list, by (unit, bank).
    std::set<std::pair<int, std::string>> m_keepSelected;
    std::pair<int, std::string> m_keepFocus{-1, {}};
    bool m_keepRows = false;
    void noteRowsToKeep();
    void restoreKeptRows();
};

// Pure rules, kept apart so their tables can be tested directly.
namespace swm {
// What the user is told of a stop of a copy that the node did not confirm (where: the destination bank);
// windowOpen: the software window is still there to read the banks again.
std::string StopNotConfirmedText(const std::string& where, const std::string& reason, bool windowOpen);
// "name - bank n" of a unit's bank ("unit n" without a name; "" without a unit).
std::string BankText(const std::string& feName, int unit, long softwareId);
// 0 equal, 1 differ, -99 differ and both are "P" + digit.
int CompareProgramIds(const std::string& file, const std::string& product);
// "%d%%" of pos in lower..upper; empty when the range is empty (nothing is painted).
std::string ProgressText(int lower, int upper, int pos);
// Pages needed for total lines at perPage lines a page (the continue rule of the print loop).
int PageCount(int totalLines, int perPage);
// The channel hint of the download settings ("1024 bytes"); empty outside 0..15.
std::string ChannelHint(int channel);
// Download settings check: empty when taken, else the refusal text.
std::string CheckPacketSize(long size);
// A user label the node command can carry (no CR, LF or comma; at most 79 characters).
bool IsUserLabelAllowed(const std::string& label);
// The property window's FE number text.
std::string FeNumberText(const CSwmSwUnit& unit);
// Shortens text to fit width (measured by the callback) with "...".
std::string MakeShortString(const std::string& text, int width, int offset, int (*measure)(const std::string&));
}  // namespace swm
