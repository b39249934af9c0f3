// The banks and connections as the node keeps them, with the whole-model read and write.
#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cross-connections/core/CcoCommands.h"
#include "cross-connections/core/CcoModel.h"

// Why a command failed, as the user is told: the node's refusal in its own words ("refused by the node
// ('#': functional error)", with the answer it gave when that carried a code), or what the link met.
std::string CcoFailureText(long r, const std::string& answer = {});

class CCCFenkModel {
public:
    virtual ~CCCFenkModel() = default;
    CCCODravoFenkCommand& Commands() { return m_commands; }

    int GetBankCount() const { return static_cast<int>(m_banks.size()); }
    const CCCBank* BankAt(int i) const { return m_banks[static_cast<std::size_t>(i)].get(); }
    CCCBank* FindBank(BYTE id);
    const CCCBank* FindBank(BYTE id) const;

    long AddBank(const std::string& name, BYTE id);
    long RemoveBank(BYTE id);
    void RemoveAllBanks();
    // Counts the removals of the bank with this id: one added under the id afterwards is another bank.
    unsigned BankEra(BYTE id) const { return id < m_eras.size() ? m_eras[id] : 0; }
    void SetActiveBank(BYTE id);
    void GetActiveBankId(BYTE& id) const;
    long GetBankIds(std::vector<BYTE>& ids) const;
    long GetBankName(BYTE id, std::string& name) const;
    long SetBankName(BYTE id, const std::string& name);
    long SetBankStatus(BYTE id, std::uint16_t status);
    long AddConnections(BYTE id, const CCCConnection* list, int count);
    long RemoveConnections(BYTE id, const CCCConnection* list, int count);
    long RenameConnection(BYTE id, const CCCConnection& c);
    long FindConnectionAt(BYTE id, CCCConnection& c) const;
    long GetConnections(BYTE id, std::vector<CCCConnection>& out) const;
    long CopyBank(BYTE source, BYTE target);
    long BankNameExists(const std::string& name, bool& exists) const;
    long CheckBusCapacity(int code, int tarvexPort, BYTE kind) const;
    long CheckBusFree(int tarvexPort, BYTE kind) const;

    // The banks the node holds are to be asked for again before the next send.
    void ForgetNodeBanks() {
        m_nodeHeld = kAllBanks;
        m_nodeHeldKnown = false;
    }
    // Banks the node listed without giving their name or all their connections.
    std::vector<BYTE> GetNotReadBanks() const;

    // The node's banks into this (empty) model; position runs to 1000. A bank whose name or
    // connections the node refuses or garbles stays in the model marked not read (one whose status it
    // does not give keeps its status not read); a node that falls
    // silent, or that does not give its bank list or running bank, fails the read.
    long ReadFromNode(std::atomic<bool>& goOn, std::atomic<int>& position);
    // What the last failed read did not get ("" when the node stopped answering, or after a success).
    const std::string& GetFailedRead() const { return m_failedRead; }
    // The node's own answer when it refused that read.
    const std::string& GetFailedReadAnswer() const { return m_failedReadAnswer; }
    // This model into the node. A model without banks is refused: it would delete every bank.
    long SendToNode(std::atomic<bool>& goOn, std::atomic<int>& position);
    // The questions SendToNode asks before its first write, and its refusal of a send with no free
    // bank, without writing: a send of more than the banks stops on them before it writes anything.
    long CheckSendable(std::atomic<bool>& goOn);

    // What the last failed write stopped at: the bank and the command ("" after a success).
    int GetFailedBank() const { return m_failedBank; }
    const std::string& GetFailedCommand() const { return m_failedCommand; }
    // After a failed write that touched the node's switch of banks: the bank it surely runs (-1 when
    // the write never switched, or when no answer confirmed where the node ended).
    int GetRunningBank() const { return m_runningBank; }
    bool IsScratchRunning() const { return m_runningBank >= 0 && m_runningBank == m_scratch; }
    // The two banks the node may run when a switch went unconfirmed (-1, -1 otherwise).
    std::pair<int, int> GetPossibleBanks() const { return m_mayRun; }
    // The unnamed scratch bank the failed write may have left in the node, -1 when none.
    int GetLeftScratchBank() const { return m_scratchLeft ? m_scratch : -1; }
    // What the user is told of it; empty when the write left the switch and the scratch bank alone.
    std::string RunningBankText() const;
    // What the failed write left in the bank it was rewriting when it stopped; empty when that bank
    // holds all it was given, or the write stopped before touching one.
    std::string LeftBankText() const;
    // The whole of what a write that failed with r tells the user of the node's banks; empty when
    // it did not stop at a bank.
    std::string FailedWriteText(long r) const;
    // What the failed write had done before it stopped: the bank the node now runs when it switched, and
    // the banks that hold all it gave them. Empty when there is nothing to tell.
    std::string DoneText() const;
    // Where the last failed write stopped and the node's reason; empty when it did not stop at a bank
    // or when the bank text names the reason itself.
    std::string StopText() const;
    // Before a write that may not reach SendToNode: the text above is then not an older write's.
    void ForgetFailedWrite() {
        m_failedBank = -1;
        m_failedCommand.clear();
        m_failedResult = 0;
        m_failedAnswer.clear();
        m_kept = {};
        m_written.clear();
        m_deleted.clear();
        m_switchedTo = -1;
        m_scratchDropped = false;
    }

    // Banks without a name: the program names every bank, so these are mostly scratch banks a cut
    // write left; a node file or another manager may hold them too.
    std::vector<BYTE> GetUnnamedBanks() const;
    // The unnamed banks DropUnnamedBanks drops: all but an active one without a take-over bank,
    // which stays as it is.
    std::vector<BYTE> GetDroppableUnnamedBanks() const;
    // Drops those banks. An active one hands its connections to the take-over bank, replacing that
    // bank's own, which becomes active, so the node keeps what it runs.
    // The bank that is active afterwards; negative when there is nothing to drop.
    long DropUnnamedBanks();
    // The named bank that takes over an active unnamed one: the bank a cut write of this program
    // was aimed at through that scratch bank; -1 when there is none.
    int GetTakeOverBank() const;

private:
    long Fail(int bank, const char* command, long r);
    long WriteBankContent(const CCCBank& bank, BYTE id);
    // Empties bank id for the connections of model bank `from`; the start of a rewrite the user is
    // told of when the write stops before it is whole.
    long EmptyForRewrite(BYTE id, const CCCBank& from);
    std::string RewriteText() const;
    // The id the node is to run (0 when no bank is active), and the bank written for it.
    const CCCBank* ActiveToWrite(BYTE& id) const;
    // The node's list of banks, when this model was not read from it (a failure is Fail's).
    long LearnNodeBanks(BYTE active);
    // The id through which the running bank is replaced; -1 when every id is kept.
    int ScratchBank(BYTE active, unsigned held) const;
    // Why a send that stopped before its first write wrote nothing; empty when it stopped later.
    std::string NothingWrittenText() const;
    // After a failure once the node may run the scratch bank: switches it back to before, or finds
    // out where it ended; confirmed is the bank it last confirmed, maybe one it may have switched to.
    long SwitchBack(BYTE before, int confirmed, int maybe, long r);
    // Deletes the unnamed scratch bank a stopped write left, when the node lets it.
    void DropLeftScratch();
    // Where the node ends when the switch back gets no answer: one bank for sure, or two it may run.
    void Settle(std::vector<int> candidates);

    CCCODravoFenkCommand m_commands;
    std::vector<std::unique_ptr<CCCBank>> m_banks;
    // The ids the node may hold, one bit each: those it listed at the last read, or the model's after a
    // whole send; every id while that is not known.
    static constexpr unsigned kAllBanks = (1u << kCcoMaxBanks) - 1;
    unsigned m_nodeHeld = kAllBanks;
    bool m_nodeHeldKnown = false;
    // Banks this send deleted that the node was known to hold.
    std::vector<int> m_deleted;
    std::array<unsigned, kCcoMaxBanks> m_eras{};
    int m_failedBank = -1;
    std::string m_failedCommand;
    long m_failedResult = 0;
    std::string m_failedAnswer;
    std::string m_failedRead;
    std::string m_failedReadAnswer;
    int m_runningBank = -1;
    std::pair<int, int> m_mayRun{-1, -1};
    int m_bankBefore = -1;
    int m_scratch = -1;
    bool m_scratchLeft = false;
    // The copy of the scratch bank into the running bank: 0 not sent, 1 sent without an answer, 2 done.
    int m_copiedIntoRunning = 0;
    // The bank a cut write through the scratch bank was aimed at; kept until a write succeeds.
    int m_scratchTarget = -1;
    // A bank of the model that served as scratch bank and is not on the node until written again.
    int m_lentGone = -1;
    // Banks this send wrote whole, and the bank it switched the node to (-1 none).
    std::vector<int> m_written;
    int m_switchedTo = -1;
    // The scratch bank, an id the model lacks but the node may have held, was deleted after a stop.
    bool m_scratchDropped = false;
    bool m_scratchWasHeld = false;
    // The first bank removed here that the node did not delete, and why.
    struct Kept {
        int id = -1;
        long why = 0;
        std::string answer;
    } m_kept;
    // The bank being rewritten: emptied 0 no, 1 without an answer, 2 yes; added of total connections.
    struct Rewrite {
        int id = -1;
        int from = -1;
        int emptied = 0;
        int added = 0;
        int total = 0;
        // The bank served as the scratch bank and was deleted: the rewrite makes it again, name and all.
        bool remade = false;
        bool named = false;
    } m_rewrite;
};
