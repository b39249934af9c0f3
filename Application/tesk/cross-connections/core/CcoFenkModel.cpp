#include "cross-connections/core/CcoFenkModel.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "NodeModel/ProgressInfo.h"
#include "ovra/OvraCore.h"

CCCBank* CCCFenkModel::FindBank(BYTE id) {
    for (auto& b : m_banks)
        if (b->GetId() == id) return b.get();
    return nullptr;
}

const CCCBank* CCCFenkModel::FindBank(BYTE id) const {
    for (const auto& b : m_banks)
        if (b->GetId() == id) return b.get();
    return nullptr;
}

long CCCFenkModel::AddBank(const std::string& name, BYTE id) {
    if (CCCBank* b = FindBank(id)) {
        b->RemoveAllConnections();
        b->SetName(name);
        return 0;
    }
    try {
        auto b = std::make_unique<CCCBank>();
        b->SetId(id);
        b->SetName(name);
        m_banks.push_back(std::move(b));
    } catch (const std::bad_alloc&) {
        return CCO_E_BANK_NOT_FOUND;
    }
    return 0;
}

long CCCFenkModel::RemoveBank(BYTE id) {
    for (auto it = m_banks.begin(); it != m_banks.end(); ++it)
        if ((*it)->GetId() == id) {
            m_banks.erase(it);
            if (id < m_eras.size()) ++m_eras[id];
            return 0;
        }
    return CCO_E_BANK_NOT_FOUND;
}

void CCCFenkModel::RemoveAllBanks() {
    for (const auto& b : m_banks)
        if (b->GetId() < m_eras.size()) ++m_eras[b->GetId()];
    m_banks.clear();
    m_nodeHeld = kAllBanks;
    m_nodeHeldKnown = false;
}

void CCCFenkModel::SetActiveBank(BYTE id) {
    for (auto& b : m_banks) b->SetActive(b->GetId() == id);
}

void CCCFenkModel::GetActiveBankId(BYTE& id) const {
    for (const auto& b : m_banks)
        if (b->GetActive()) {
            id = b->GetId();
            return;
        }
}

long CCCFenkModel::GetBankIds(std::vector<BYTE>& ids) const {
    ids.clear();
    for (const auto& b : m_banks) ids.push_back(b->GetId());
    return 0;
}

long CCCFenkModel::GetBankName(BYTE id, std::string& name) const {
    if (const CCCBank* b = FindBank(id)) name = b->GetName();
    return 0;
}

long CCCFenkModel::SetBankName(BYTE id, const std::string& name) {
    if (CCCBank* b = FindBank(id)) b->SetName(name);
    return 0;
}

long CCCFenkModel::SetBankStatus(BYTE id, std::uint16_t status) {
    if (CCCBank* b = FindBank(id)) b->SetStatus(status);
    return 0;
}

long CCCFenkModel::AddConnections(BYTE id, const CCCConnection* list, int count) {
    CCCBank* b = FindBank(id);
    if (!b) return 0;
    for (int i = 0; i < count; ++i)
        if (const long r = b->AddConnection(list[i]); r < 0) return r;
    return 0;
}

long CCCFenkModel::RemoveConnections(BYTE id, const CCCConnection* list, int count) {
    CCCBank* b = FindBank(id);
    if (!b) return 0;
    for (int i = 0; i < count; ++i)
        if (const long r = b->RemoveConnection(list[i]); r < 0) return r;
    return 0;
}

long CCCFenkModel::RenameConnection(BYTE id, const CCCConnection& c) {
    if (CCCBank* b = FindBank(id)) return b->RenameConnection(c);
    return 0;
}

long CCCFenkModel::FindConnectionAt(BYTE id, CCCConnection& c) const {
    if (const CCCBank* b = FindBank(id)) return b->FindConnectionAt(c);
    return 0;
}

long CCCFenkModel::GetConnections(BYTE id, std::vector<CCCConnection>& out) const {
    out.clear();
    if (const CCCBank* b = FindBank(id)) out = b->GetConnections();
    return 0;
}

long CCCFenkModel::CopyBank(BYTE source, BYTE target) {
    const CCCBank* s = FindBank(source);
    CCCBank* t = FindBank(target);
    if (!s || !t) return CCO_E_COPY_MISSING;
    const std::vector<CCCConnection> copies = s->GetConnections();  // source and target may be one bank
    for (const auto& c : copies)
        if (const long r = t->AddConnection(c); r < 0) return r;
    return 0;
}

long CCCFenkModel::BankNameExists(const std::string& name, bool& exists) const {
    exists = false;
    for (const auto& b : m_banks)
        if (b->GetName() == name) exists = true;
    return 0;
}

long CCCFenkModel::CheckBusCapacity(int code, int tarvexPort, BYTE kind) const {
    for (const auto& b : m_banks)
        if (const long r = b->CheckBusCapacity(code, tarvexPort, kind); r < 0) return r;
    return 0;
}

long CCCFenkModel::CheckBusFree(int tarvexPort, BYTE kind) const {
    for (const auto& b : m_banks)
        if (const long r = b->CheckBusFree(tarvexPort, kind); r < 0) return r;
    return 0;
}

std::string CcoFailureText(long r, const std::string& answer) {
    auto refused = [&](char status, const char* meaning) {
        const std::string words = !answer.empty() && answer[0] == status ? answer : std::string(1, status);
        return "refused by the node ('" + words + "': " + meaning + ")";
    };
    if (r == CCO_E_REFUSED_ILLEGAL || r == QEL_E_CFG_ILLEGAL_COMMAND) return refused('?', "illegal command");
    if (r == CCO_E_REFUSED_RIGHTS || r == QEL_E_CFG_MISSING_RIGHTS) return refused('!', "missing rights");
    if (r == CCO_E_REFUSED_FUNCTIONAL || r == QEL_E_CFG_FUNCTIONAL_ERROR)
        return refused('#', "functional error");
    if (r == QEL_E_CFG_NODE_BUSY) return "refused by the node: it is busy";
    if (r == CCO_E_SHORT_ANSWER) return "the answer lacked its data";
    if (r == CCO_E_LIST_TOO_LONG) return "the answer listed too many";
    if (r == CCO_E_NO_LINK) return "not connected";
    if (r == CCO_E_NO_FREE_BANK) return "no cross-connection bank is free for the send";
    if (std::string text = QelFailureText(r); !text.empty()) return text;
    char code[32];
    std::snprintf(code, sizeof code, "error 0x%08lX", static_cast<unsigned long>(r) & 0xFFFFFFFFul);
    return code;
}

long CCCFenkModel::ReadFromNode(std::atomic<bool>&, std::atomic<int>& position) {
    // A node that stops answering costs one wait: the reads after it fail at once, and the read fails.
    ovra::StopOnSilenceScope silence;
    m_failedRead.clear();
    m_failedReadAnswer.clear();
    // Once the node fell silent, the read that failed is only the first one after.
    auto failed = [&](std::string what, long result) {
        if (!silence.Silent()) m_failedRead = std::move(what);
        m_failedReadAnswer = m_commands.LastRefusal();
        return result;
    };
    std::vector<BYTE> ids;
    long r = m_commands.QueryBankIds(ids);
    if (r < 0) return failed("its list of banks", r);
    m_nodeHeld = 0;
    for (BYTE id : ids) m_nodeHeld |= id < kCcoMaxBanks ? 1u << id : 0u;
    m_nodeHeldKnown = true;
    if (ids.size() <= static_cast<std::size_t>(kCcoMaxBanks)) {
        for (BYTE id : ids) {
            std::string name;
            const long n = m_commands.QueryBankName(id, name);
            AddBank(n >= 0 ? name : std::string(), id);
            if (n < 0) FindBank(id)->SetNotRead("its name, " + CcoFailureText(n, m_commands.LastRefusal()));
        }
    }
    for (std::size_t i = 0; i < m_banks.size(); ++i) {
        CCCBank& bank = *m_banks[i];
        std::vector<std::array<BYTE, 4>> connectionIds;
        // A list the node did not give is not an empty bank: the bank stays not read.
        const long q = m_commands.QueryConnectionIds(bank.GetId(), connectionIds);
        if (q < 0) {
            bank.SetNotRead("its connection list, " + CcoFailureText(q, m_commands.LastRefusal()));
            connectionIds.clear();
        }
        const int n = static_cast<int>(connectionIds.size());
        position = 250 * static_cast<int>(i);
        for (const auto& cid : connectionIds) {
            position += 250 / n;
            CCCConnection c;
            // What the node gave is kept; the bank is not whole, so it stays not read.
            if (const long q = m_commands.QueryConnection(bank.GetId(), cid, c); q < 0)
                bank.SetNotRead("some of its connections, " + CcoFailureText(q, m_commands.LastRefusal()));
            else
                bank.AddConnection(c);
        }
    }
    position = 1000;
    // Without the running bank no send can be planned: the read fails.
    BYTE active = 0;
    if ((r = m_commands.QueryActiveBank(active)) < 0) return failed("the bank it runs", r);
    SetActiveBank(active);
    // A status the node did not give is kept as not read: the banks and their connections stand.
    for (auto& b : m_banks) {
        std::uint16_t status = 0;
        if (const long q = m_commands.QueryBankStatus(b->GetId(), status); q < 0)
            b->SetStatusNotRead(CcoFailureText(q, m_commands.LastRefusal()));
        else
            b->SetStatus(status);
    }
    if (r >= 0 && silence.Silent()) r = QEL_E_NODE_SILENT;
    return r;
}

std::vector<BYTE> CCCFenkModel::GetNotReadBanks() const {
    std::vector<BYTE> ids;
    for (const auto& b : m_banks)
        if (b->IsNotRead()) ids.push_back(b->GetId());
    return ids;
}

long CCCFenkModel::Fail(int bank, const char* command, long r) {
    m_failedBank = bank;
    m_failedCommand = command;
    m_failedResult = r;
    m_failedAnswer = m_commands.LastRefusal();
    return r;
}

long CCCFenkModel::WriteBankContent(const CCCBank& bank, BYTE id) {
    for (const auto& c : bank.GetConnections()) {
        if (const long r = m_commands.AddConnections(id, &c, 1); r < 0) return Fail(id, "k:14,6,1,9", r);
        if (m_rewrite.id == id) ++m_rewrite.added;
    }
    return 0;
}

namespace {

// An answer that says the node did not carry the command out.
bool IsRefusal(long r) {
    return r == QEL_E_CFG_ILLEGAL_COMMAND || r == QEL_E_CFG_MISSING_RIGHTS ||
           r == QEL_E_CFG_FUNCTIONAL_ERROR || r == QEL_E_CFG_NODE_BUSY || r == CCO_E_REFUSED_ILLEGAL ||
           r == CCO_E_REFUSED_RIGHTS || r == CCO_E_REFUSED_FUNCTIONAL;
}

// A failed command the node may still have carried out: its answer, not the command, may be what got lost.
// One the user's Cancel kept from going out never reached the node.
bool MayHaveRun(long r) {
    return r < 0 && !IsRefusal(r) && r != CCO_E_NO_LINK && r != CCO_E_BAD_NAME && r != ovra::kCancelledBeforeSend;
}

std::string BankNumber(int id) {
    return std::to_string(id + 1);
}

}  // namespace

void CCCFenkModel::DropLeftScratch() {
    if (!m_scratchLeft) return;
    ovra::CleanupScope cleanup;
    const BYTE x = static_cast<BYTE>(m_scratch);
    long d = m_commands.DeleteBank(x);
    if (MayHaveRun(d) && m_commands.Reopen() >= 0) d = m_commands.DeleteBank(x);
    if (d < 0) return;
    m_scratchLeft = false;
    m_nodeHeld &= ~(1u << x);
    // A bank the node may have held before is gone now: the user is told.
    m_scratchDropped = m_scratchWasHeld;
}

long CCCFenkModel::SwitchBack(BYTE before, int confirmed, int maybe, long r) {
    m_bankBefore = before;
    // The node goes back to its bank also after the user's Cancel: it must not stay on the scratch bank.
    ovra::CleanupScope cleanup;
    long back = m_commands.ActivateBank(before);
    // A broken link is opened again once; a node that refuses is not asked twice.
    if (MayHaveRun(back) && m_commands.Reopen() >= 0) back = m_commands.ActivateBank(before);
    // Once the node runs a bank of its own again, an unnamed scratch bank holds nothing it runs: it goes.
    if (back >= 0) {
        m_runningBank = before;
        DropLeftScratch();
        return r;
    }
    BYTE now = 0;
    if (m_commands.QueryActiveBank(now) >= 0) {
        m_runningBank = now;
        if (now != m_scratch) DropLeftScratch();
        return r;
    }
    // No answer says where the node is: the last bank it confirmed, and any switch whose answer was lost.
    std::vector<int> candidates{confirmed};
    if (maybe >= 0) candidates.push_back(maybe);
    if (MayHaveRun(back)) candidates.push_back(before);
    Settle(std::move(candidates));
    return r;
}

void CCCFenkModel::Settle(std::vector<int> candidates) {
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    if (candidates.size() == 1) {
        m_runningBank = candidates.front();
        return;
    }
    m_runningBank = -1;
    // The bank before the write first, then the one it was switching to.
    const int other = candidates.front() == m_bankBefore ? candidates.back() : candidates.front();
    m_mayRun = {m_bankBefore >= 0 ? m_bankBefore : candidates.front(), other};
}

std::string CCCFenkModel::RunningBankText() const {
    // A model bank serving as scratch bank keeps the name the node knows it by.
    const std::string scratchText =
        FindBank(static_cast<BYTE>(m_scratch)) ? "the scratch bank " : "the unnamed scratch bank ";
    auto bankText = [&](int id) {
        return (id == m_scratch ? scratchText : "cross-connection bank ") + BankNumber(id);
    };
    std::string text;
    if (m_mayRun.first >= 0) {
        text = "No answer confirmed the node's last switch of banks: the node may run either " +
               bankText(m_mayRun.first) + " or " + bankText(m_mayRun.second) +
               ". Reconnect and read the cross-connections to see which.";
    } else if (m_runningBank >= 0 && m_runningBank == m_scratch) {
        text = "The node could not be switched back: it runs " + bankText(m_runningBank) +
               ". Send the cross-connections again.";
    } else if (m_runningBank >= 0 && m_runningBank == m_bankBefore && m_copiedIntoRunning > 0) {
        // The copy out of the scratch bank reached the bank the node runs again.
        text = "The node runs cross-connection bank " + BankNumber(m_runningBank) + ", which " +
               (m_copiedIntoRunning == 2 ? "already holds" : "may already hold") +
               " the cross-connections of this send" + (m_copiedIntoRunning == 2 ? "" : ", or those from before it") +
               ". Send the cross-connections again.";
    } else if (m_runningBank >= 0) {
        text = "The node runs cross-connection bank " + BankNumber(m_runningBank) +
               (m_runningBank == m_bankBefore ? " as before the send." : ".");
    }
    if (m_scratchLeft && m_runningBank != m_scratch && m_mayRun.first != m_scratch &&
        m_mayRun.second != m_scratch) {
        if (!text.empty()) text += "\n";
        text += "The node may still hold the unnamed scratch bank " + BankNumber(m_scratch) +
                ": the next read of the cross-connections offers to delete it.";
    } else if (m_scratchLeft) {
        text += "\nThe next read of the cross-connections offers to delete the unnamed scratch bank " +
                BankNumber(m_scratch) + ".";
    }
    return text;
}

long CCCFenkModel::EmptyForRewrite(BYTE id, const CCCBank& from) {
    m_rewrite = {id,   from.GetId(), 0, 0, static_cast<int>(from.GetConnections().size()), m_lentGone == id,
                 false};
    if (m_lentGone == id) m_lentGone = -1;
    const long r = m_commands.WriteBank(id, nullptr, 0);
    m_rewrite.emptied = r >= 0 ? 2 : MayHaveRun(r) ? 1 : 0;
    return r;
}

std::string CCCFenkModel::LeftBankText() const {
    std::string text = RewriteText();
    if (m_lentGone >= 0)
        text += (text.empty() ? "" : "\n") + std::string("Cross-connection bank ") + BankNumber(m_lentGone) +
                " served as the scratch bank and was deleted; the send stopped before writing it again.";
    if (m_kept.id >= 0) {
        const std::string bank = "Cross-connection bank " + BankNumber(m_kept.id);
        const std::string why = CcoFailureText(m_kept.why, m_kept.answer);
        text +=
            (text.empty() ? "" : "\n") +
            (MayHaveRun(m_kept.why) ? bank + " may still be on the node: no answer came to its deletion (" +
                                          why + "). Read the cross-connections to see."
                                    : bank + " is still on the node: it was not deleted, " + why + ".");
    }
    return text;
}

std::string CCCFenkModel::RewriteText() const {
    const int id = m_rewrite.id;
    // An unnamed scratch bank is the running-bank text's to name.
    if (id < 0 || (id == m_scratch && !FindBank(static_cast<BYTE>(id)))) return {};
    const std::string bank = "Cross-connection bank " + BankNumber(id);
    const bool own = m_rewrite.from == id;
    if (own && m_rewrite.remade) {
        // Deleted as the scratch bank, the bank is on the node again only as far as the send got.
        const std::string gone = bank + " served as the scratch bank and was deleted";
        if (m_rewrite.emptied == 0) return gone + "; the send stopped before writing it again.";
        if (m_rewrite.emptied == 1)
            return gone +
                   "; no answer came to the command that makes it again. Read the cross-connections to see.";
        if (m_rewrite.named && m_rewrite.added == m_rewrite.total) return {};
        return gone + "; made again for the send, it holds " +
               (m_rewrite.added == 0 ? std::string("none") : std::to_string(m_rewrite.added)) + " of the " +
               std::to_string(m_rewrite.total) + " connection" + (m_rewrite.total == 1 ? "" : "s") +
               " sent to it" + (m_rewrite.named ? "" : " and has no name") +
               ". Send the cross-connections again.";
    }
    switch (m_rewrite.emptied) {
        case 0:
            return bank + " was left as the node had it.";
        case 1:
            return bank + " may have been emptied: no answer came to the command that empties it. Read the "
                          "cross-connections to see what it holds.";
        default:
            break;
    }
    if (own && m_rewrite.added == m_rewrite.total) return {};
    const std::string held = m_rewrite.added == 0 ? std::string("none") : std::to_string(m_rewrite.added);
    const std::string of = " of the " + std::to_string(m_rewrite.total) + " connection" +
                           (m_rewrite.total == 1 ? "" : "s");
    if (own)
        return bank + " was emptied for the send and now holds " + held + of +
               " sent to it: its other connections are not on the node. Send the cross-connections again.";
    return bank + " served as the scratch bank: it was emptied and now holds " + held + of +
           " of cross-connection bank " + BankNumber(m_rewrite.from) +
           " in place of its own. Send the cross-connections again.";
}

std::string CCCFenkModel::NothingWrittenText() const {
    const std::string why = CcoFailureText(m_failedResult, m_failedAnswer);
    if (m_failedResult == CCO_E_NO_FREE_BANK)
        return "No cross-connection bank was written: the node runs cross-connection bank " +
               BankNumber(m_failedBank) +
               ", which this send rewrites through a free bank, and all four banks are kept. Delete a bank, or "
               "make another bank the active one, and send again.";
    if (m_failedCommand == "k:14,6,1,1")
        return "The node did not say which cross-connection bank it runs: " + why +
               ". No cross-connection bank was written.";
    if (m_failedCommand == "k:14,6,1,2")
        return "The node did not give its list of cross-connection banks: " + why +
               ". No cross-connection bank was written.";
    return {};
}

std::string CCCFenkModel::StopText() const {
    // A bank the node kept is named with its reason by the bank text.
    if (m_failedBank < 0 || m_kept.id >= 0) return {};
    const std::string why = CcoFailureText(m_failedResult, m_failedAnswer);
    if (std::string none = NothingWrittenText(); !none.empty()) return none;
    // An unnamed scratch bank is no bank of the user's: the bank it was replacing is.
    if (m_failedBank == m_scratch && !FindBank(static_cast<BYTE>(m_scratch)) && m_rewrite.from >= 0)
        return "The cross-connections stopped while bank " + BankNumber(m_rewrite.from) + " was being replaced: " +
               why + ".";
    return "The cross-connections stopped at bank " + BankNumber(m_failedBank) + ": " + why + ".";
}

std::string CCCFenkModel::FailedWriteText(long r) const {
    // A Cancel stops the send between two commands: what it did before is told all the same.
    if (m_failedBank < 0 && r == CCO_E_CANCELLED) {
        std::string text;
        for (const std::string& more : {DoneText(), LeftBankText(), RunningBankText()})
            if (!more.empty()) text += (text.empty() ? "" : "\n") + more;
        return text;
    }
    if (m_failedBank < 0) return {};
    const std::string why = CcoFailureText(r, r == m_failedResult ? m_failedAnswer : std::string());
    // The banks were all written: only the deletion of banks removed here failed.
    if (m_kept.id >= 0) {
        const std::string done = DoneText();
        return done.empty() ? LeftBankText() : done + "\n" + LeftBankText();
    }
    if (std::string none = NothingWrittenText(); !none.empty()) return none;
    std::string text = "The cross-connections stopped at bank " + BankNumber(m_failedBank) + ": " + why + ".";
    // Before the copy out of an unnamed scratch bank, the bank the node runs is untouched.
    if (m_failedBank == m_scratch && !FindBank(static_cast<BYTE>(m_scratch)) && m_copiedIntoRunning == 0 &&
        m_rewrite.from >= 0)
        text = "The cross-connections stopped at the scratch bank " + BankNumber(m_scratch) + ", " + why +
               ": cross-connection bank " + BankNumber(m_rewrite.from) +
               ", which the node runs, is as it was.";
    for (const std::string& more : {DoneText(), LeftBankText(), RunningBankText()})
        if (!more.empty()) text += "\n" + more;
    return text;
}

std::vector<BYTE> CCCFenkModel::GetUnnamedBanks() const {
    std::vector<BYTE> ids;
    // A bank whose name was not read is no scratch bank: its name is unknown, not empty.
    for (const auto& b : m_banks)
        if (!b->IsNotRead() && b->GetName().find_first_not_of(' ') == std::string::npos) ids.push_back(b->GetId());
    return ids;
}

int CCCFenkModel::GetTakeOverBank() const {
    // Only the bank a cut write of this program was aimed at: any other would be a guess.
    if (m_scratchTarget < 0 || !FindBank(static_cast<BYTE>(m_scratchTarget))) return -1;
    const std::vector<BYTE> unnamed = GetUnnamedBanks();
    return std::find(unnamed.begin(), unnamed.end(), m_scratchTarget) == unnamed.end() ? m_scratchTarget : -1;
}

std::vector<BYTE> CCCFenkModel::GetDroppableUnnamedBanks() const {
    std::vector<BYTE> ids = GetUnnamedBanks();
    BYTE active = 0xFF;
    GetActiveBankId(active);
    if (GetTakeOverBank() < 0) std::erase(ids, active);
    return ids;
}

long CCCFenkModel::DropUnnamedBanks() {
    const std::vector<BYTE> dropped = GetDroppableUnnamedBanks();
    if (dropped.empty()) return CCO_E_BANK_NOT_FOUND;
    BYTE active = 0xFF;
    GetActiveBankId(active);
    if (std::find(dropped.begin(), dropped.end(), active) != dropped.end()) {
        // The node runs what the unnamed bank holds: the bank the cut write was aimed at takes it over.
        const int targetId = GetTakeOverBank();
        const std::vector<CCCConnection> running = FindBank(active)->GetConnections();
        CCCBank* t = FindBank(static_cast<BYTE>(targetId));
        t->RemoveAllConnections();
        for (const auto& c : running) t->AddConnection(c);
        active = static_cast<BYTE>(targetId);
    }
    for (BYTE id : dropped) RemoveBank(id);
    SetActiveBank(active);
    return active;
}

long CCCFenkModel::LearnNodeBanks(BYTE active) {
    // Banks from a node file say nothing of the node's: without its list the scratch bank could be a
    // bank of the node, emptied and deleted unsaid, so nothing is written.
    if (m_nodeHeldKnown) return 0;
    std::vector<BYTE> ids;
    if (const long q = m_commands.QueryBankIds(ids); q < 0) return Fail(active, "k:14,6,1,2", q);
    m_nodeHeld = 0;
    for (BYTE id : ids) m_nodeHeld |= id < kCcoMaxBanks ? 1u << id : 0u;
    m_nodeHeldKnown = true;
    return 0;
}

int CCCFenkModel::ScratchBank(BYTE active, unsigned held) const {
    // Only an id the model lacks serves, as every one of those is deleted at the end of the send: a cut
    // send then never leaves a bank the user keeps holding another bank's connections. One the node
    // does not hold before one it holds; the usual id before the others.
    const int usual = active == 0 ? 1 : 0;
    auto serves = [&](int id, int pass) {
        return id != active && !FindBank(static_cast<BYTE>(id)) && (pass == 1 || !(held >> id & 1u));
    };
    for (int pass = 0; pass < 2; ++pass) {
        if (serves(usual, pass)) return usual;
        for (int id = 0; id < kCcoMaxBanks; ++id)
            if (serves(id, pass)) return id;
    }
    return -1;
}

const CCCBank* CCCFenkModel::ActiveToWrite(BYTE& id) const {
    id = 0;
    GetActiveBankId(id);
    const CCCBank* b = FindBank(id);
    return b ? b : m_banks.front().get();
}

long CCCFenkModel::CheckSendable(std::atomic<bool>& goOn) {
    ForgetFailedWrite();
    if (m_banks.empty()) return CCO_E_NO_BANKS_TO_WRITE;
    if (!goOn) return CCO_E_CANCELLED;
    BYTE a = 0;
    const CCCBank* b = ActiveToWrite(a);
    if (const long q = LearnNodeBanks(a); q < 0) return q;
    if (!goOn) return CCO_E_CANCELLED;
    BYTE n = 0;
    if (const long q = m_commands.QueryActiveBank(n); q < 0) return Fail(a, "k:14,6,1,1", q);
    if (!b->IsNotRead() && a == n && ScratchBank(a, m_nodeHeld) < 0) return Fail(a, "", CCO_E_NO_FREE_BANK);
    return 0;
}

long CCCFenkModel::SendToNode(std::atomic<bool>& goOn, std::atomic<int>& position) {
    m_failedBank = -1;
    m_failedCommand.clear();
    m_failedResult = 0;
    m_failedAnswer.clear();
    m_runningBank = -1;
    m_mayRun = {-1, -1};
    m_bankBefore = -1;
    m_scratch = -1;
    m_scratchLeft = false;
    m_copiedIntoRunning = 0;
    m_rewrite = {};
    m_lentGone = -1;
    m_kept = {};
    m_written.clear();
    m_switchedTo = -1;
    m_scratchDropped = false;
    m_scratchWasHeld = false;
    m_deleted.clear();
    // A node without banks has no active bank to run; writing nothing would delete them all.
    if (m_banks.empty()) return CCO_E_NO_BANKS_TO_WRITE;
    position = 0;
    if (!goOn) return CCO_E_CANCELLED;
    BYTE a = 0;
    const CCCBank* b = ActiveToWrite(a);
    if (const long q = LearnNodeBanks(a); q < 0) return q;
    if (!goOn) return CCO_E_CANCELLED;
    // What the node held before.
    const unsigned held = m_nodeHeld;
    const bool heldKnown = m_nodeHeldKnown;
    // A send that stops leaves the node holding at most what it held and what the send writes.
    for (const auto& bank : m_banks)
        if (bank->GetId() < kCcoMaxBanks) m_nodeHeld |= 1u << bank->GetId();
    BYTE n = 0;
    // The running bank is replaced only through a scratch bank: without knowing which bank the node runs,
    // any write may rewrite the running bank in place, so nothing is written.
    if (const long q = m_commands.QueryActiveBank(n); q < 0) return Fail(a, "k:14,6,1,1", q);
    if (!goOn) return CCO_E_CANCELLED;
    long r = 0;
    position = 250;
    if (b->IsNotRead()) {
        // A bank not read is never rewritten: the node keeps its content, and runs it again if it had
        // switched away.
        if (a != n && (r = m_commands.ActivateBank(a)) < 0) {
            if (MayHaveRun(r)) {
                m_bankBefore = n;
                Settle({n, a});
            }
            return Fail(a, "k:14,6,1,3", r);
        }
        if (a != n) m_switchedTo = a;
    } else if (a == n) {
        // The running bank is replaced through a scratch bank, so the node never runs a half-written one.
        const int scratch = ScratchBank(a, held);
        // Lending a bank the user keeps would lose it at a cut: the user decides which bank goes.
        if (scratch < 0) return Fail(a, "", CCO_E_NO_FREE_BANK);
        const BYTE x = static_cast<BYTE>(scratch);
        m_scratch = x;
        m_scratchWasHeld = heldKnown && (held >> x & 1u);
        m_nodeHeld |= 1u << x;
        // A model bank of that id is written again below; any other scratch bank is unnamed and must go.
        auto scratchLeft = [&](long result) {
            if (!FindBank(x) && (result >= 0 || MayHaveRun(result))) {
                m_scratchLeft = true;
                m_scratchTarget = a;
            }
        };
        // Before the switch the node still runs bank A: once the link answers again the scratch bank
        // goes at once, so the user is told only of one the node may still hold.
        auto dropScratch = [&](long failure) {
            DropLeftScratch();
            return failure;
        };
        if ((r = EmptyForRewrite(x, *b)) < 0) {
            scratchLeft(r);
            return dropScratch(Fail(x, "k:14,6,1,8", r));
        }
        scratchLeft(r);
        if ((r = WriteBankContent(*b, x)) < 0) return dropScratch(r);
        // From the switch on, a failure must not leave the node on the unnamed scratch bank, nor the
        // user told a bank it may not run.
        if ((r = m_commands.ActivateBank(x)) < 0)
            return SwitchBack(n, n, MayHaveRun(r) ? x : -1, Fail(x, "k:14,6,1,3", r));
        if ((r = m_commands.CopyBank(x, a)) < 0) {
            if (MayHaveRun(r)) m_copiedIntoRunning = 1;
            return SwitchBack(n, x, -1, Fail(a, "k:14,6,1,5", r));
        }
        m_copiedIntoRunning = 2;
        if ((r = m_commands.WriteBankName(a, b->GetName())) < 0)
            return SwitchBack(n, x, -1, Fail(a, "k:14,6,1,16", r));
        if ((r = m_commands.ActivateBank(a)) < 0)
            return SwitchBack(n, x, MayHaveRun(r) ? a : -1, Fail(a, "k:14,6,1,3", r));
        m_written.push_back(a);
        if ((r = m_commands.DeleteBank(x)) < 0) {
            m_runningBank = a;
            return Fail(x, "k:14,6,1,4", r);
        }
        m_scratchLeft = false;
        m_scratchDropped = !FindBank(x) && heldKnown && (held >> x & 1u);
        if (!FindBank(x)) m_nodeHeld &= ~(1u << x);
        // A bank of the model lent as scratch bank is gone from the node until it is written below.
        m_rewrite = {};
        if (FindBank(x)) m_lentGone = x;
    } else {
        if ((r = EmptyForRewrite(a, *b)) < 0) return Fail(a, "k:14,6,1,8", r);
        if ((r = m_commands.WriteBankName(a, b->GetName())) < 0) return Fail(a, "k:14,6,1,16", r);
        if ((r = WriteBankContent(*b, a)) < 0) return r;
        m_written.push_back(a);
        if ((r = m_commands.ActivateBank(a)) < 0) {
            // Without an answer the node may have switched or not.
            if (MayHaveRun(r)) {
                m_bankBefore = n;
                Settle({n, a});
            }
            return Fail(a, "k:14,6,1,3", r);
        }
        m_switchedTo = a;
    }
    // The bank just written and activated is in use even when no model bank bears its id.
    bool used[kCcoMaxBanks] = {};
    if (a < kCcoMaxBanks) used[a] = true;
    for (const auto& bank : m_banks) {
        if (!goOn) return CCO_E_CANCELLED;
        const BYTE id = bank->GetId();
        if (id < kCcoMaxBanks) used[id] = true;
        if (id == a || bank->IsNotRead()) continue;
        position += 250;
        if ((r = EmptyForRewrite(id, *bank)) < 0) return Fail(id, "k:14,6,1,8", r);
        if ((r = m_commands.WriteBankName(id, bank->GetName())) < 0) return Fail(id, "k:14,6,1,16", r);
        m_rewrite.named = true;
        if ((r = WriteBankContent(*bank, id)) < 0) return r;
        m_written.push_back(id);
    }
    // Every bank removed here is deleted; the first one the node keeps fails the send, whichever comes last.
    long kept = 0;
    for (BYTE id = 0; id < kCcoMaxBanks; ++id) {
        if (used[id]) continue;
        if (const long d = m_commands.DeleteBank(id); d < 0 && kept >= 0) {
            m_kept = {id, d, m_commands.LastRefusal()};
            kept = Fail(id, "k:14,6,1,4", d);
        } else if (d >= 0) {
            m_nodeHeld &= ~(1u << id);
            if (heldKnown && (held >> id & 1u) && id != m_scratch) m_deleted.push_back(id);
        }
    }
    position = 1000;
    if (kept < 0) return kept;
    m_scratchTarget = -1;
    m_nodeHeld = 0;
    for (BYTE id = 0; id < kCcoMaxBanks; ++id) m_nodeHeld |= used[id] ? 1u << id : 0u;
    m_nodeHeldKnown = true;
    return r;
}

std::string CCCFenkModel::DoneText() const {
    // Also after a Cancel, which stops the send at a checkpoint with no failed command.
    std::string text;
    // A switch the send made stands after a later stop; one left unconfirmed is the running-bank text's.
    if (m_switchedTo >= 0 && m_runningBank < 0 && m_mayRun.first < 0)
        text = "The node now runs cross-connection bank " + BankNumber(m_switchedTo) + ".";
    for (int id : m_written)
        text += (text.empty() ? "" : "\n") + ("Cross-connection bank " + BankNumber(id)) +
                " already holds what this send gave it.";
    for (int id : m_deleted)
        text += (text.empty() ? "" : "\n") + ("Cross-connection bank " + BankNumber(id)) +
                " is no longer on the node.";
    if (m_scratchDropped)
        text += (text.empty() ? "" : "\n") + ("Cross-connection bank " + BankNumber(m_scratch)) +
                ", which this send deletes, served as the scratch bank: it is no longer on the node.";
    return text;
}
