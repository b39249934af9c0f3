#include "cross-connections/core/CcoFenkModel.h"

#include <array>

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
            return 0;
        }
    return CCO_E_BANK_NOT_FOUND;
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

long CCCFenkModel::ReadFromNode(std::atomic<bool>&, std::atomic<int>& position) {
    std::vector<BYTE> ids;
    long r = m_commands.QueryBankIds(ids);
    if (r < 0) return r;
    if (ids.size() <= static_cast<std::size_t>(kCcoMaxBanks)) {
        for (BYTE id : ids) {
            std::string name;
            if (m_commands.QueryBankName(id, name) >= 0) AddBank(name, id);
        }
    }
    for (std::size_t i = 0; i < m_banks.size(); ++i) {
        CCCBank& bank = *m_banks[i];
        std::vector<std::array<BYTE, 4>> connectionIds;
        if (m_commands.QueryConnectionIds(bank.GetId(), connectionIds) < 0) connectionIds.clear();
        const int n = static_cast<int>(connectionIds.size());
        position = 250 * static_cast<int>(i);
        for (const auto& cid : connectionIds) {
            position += 250 / n;
            CCCConnection c;
            r = m_commands.QueryConnection(bank.GetId(), cid, c);
            if (r < 0) return r;
            bank.AddConnection(c);
        }
    }
    position = 1000;
    BYTE active = 0;
    r = m_commands.QueryActiveBank(active);
    if (r >= 0) SetActiveBank(active);
    for (auto& b : m_banks) {
        std::uint16_t status = 0;
        r = m_commands.QueryBankStatus(b->GetId(), status);
        if (r < 0) break;
        b->SetStatus(status);
    }
    return r;
}

long CCCFenkModel::Fail(int bank, const char* command, long r) {
    m_failedBank = bank;
    m_failedCommand = command;
    return r;
}

long CCCFenkModel::WriteBankContent(const CCCBank& bank, BYTE id) {
    for (const auto& c : bank.GetConnections())
        if (const long r = m_commands.AddConnections(id, &c, 1); r < 0) return Fail(id, "k:14,6,1,9", r);
    return 0;
}

long CCCFenkModel::SwitchBack(BYTE before, BYTE scratch, bool scratchActive, long r) {
    auto refused = [](long result) {
        return result == QEL_E_CFG_ILLEGAL_COMMAND || result == QEL_E_CFG_MISSING_RIGHTS ||
               result == QEL_E_CFG_FUNCTIONAL_ERROR || result == QEL_E_CFG_NODE_BUSY;
    };
    m_bankBefore = before;
    long back = m_commands.ActivateBank(before);
    // A broken link is opened again once; a node that refuses is not asked twice.
    if (back < 0 && !refused(back) && m_commands.Reopen() >= 0) back = m_commands.ActivateBank(before);
    if (back >= 0) {
        m_runningBank = before;
        m_scratchRunning = false;
        return r;
    }
    BYTE now = 0;
    if (m_commands.QueryActiveBank(now) >= 0) {
        m_runningBank = now;
        m_scratchRunning = now == scratch;
    } else {
        // Unreadable: the last switch the node confirmed.
        m_runningBank = scratchActive ? scratch : before;
        m_scratchRunning = scratchActive;
    }
    return r;
}

std::string CCCFenkModel::RunningBankText() const {
    if (m_runningBank < 0) return {};
    const std::string number = std::to_string(m_runningBank + 1);
    if (m_scratchRunning)
        return "The node could not be switched back: it runs the unnamed scratch bank " + number +
               ". Send the cross-connections again.";
    return "The node runs cross-connection bank " + number +
           (m_runningBank == m_bankBefore ? " as before the send." : ".");
}

long CCCFenkModel::SendToNode(std::atomic<bool>& goOn, std::atomic<int>& position) {
    m_failedBank = -1;
    m_failedCommand.clear();
    m_runningBank = -1;
    m_scratchRunning = false;
    // A node without banks has no active bank to run; writing nothing would delete them all.
    if (m_banks.empty()) return CCO_E_NO_BANKS_TO_WRITE;
    position = 0;
    if (!goOn) return CCO_E_CANCELLED;
    BYTE a = 0;
    GetActiveBankId(a);
    const CCCBank* b = FindBank(a);
    if (!b) b = m_banks.front().get();
    BYTE n = 0;
    if (m_commands.QueryActiveBank(n) < 0) n = 0;
    if (!goOn) return CCO_E_CANCELLED;
    long r = 0;
    position = 250;
    if (a == n) {
        // The running bank is replaced through a scratch bank, so the node never runs a half-written one.
        const BYTE x = a == 0 ? 1 : 0;
        if ((r = m_commands.WriteBank(x, nullptr, 0)) < 0) return Fail(x, "k:14,6,1,8", r);
        if ((r = WriteBankContent(*b, x)) < 0) return r;
        // From the switch on, a failure must not leave the node on the unnamed scratch bank.
        if ((r = m_commands.ActivateBank(x)) < 0) return SwitchBack(n, x, false, Fail(x, "k:14,6,1,3", r));
        if ((r = m_commands.CopyBank(x, a)) < 0) return SwitchBack(n, x, true, Fail(a, "k:14,6,1,5", r));
        if ((r = m_commands.WriteBankName(a, b->GetName())) < 0)
            return SwitchBack(n, x, true, Fail(a, "k:14,6,1,16", r));
        if ((r = m_commands.ActivateBank(a)) < 0) return SwitchBack(n, x, true, Fail(a, "k:14,6,1,3", r));
        if ((r = m_commands.DeleteBank(x)) < 0) return Fail(x, "k:14,6,1,4", r);
    } else {
        if ((r = m_commands.WriteBank(a, nullptr, 0)) < 0) return Fail(a, "k:14,6,1,8", r);
        if ((r = m_commands.WriteBankName(a, b->GetName())) < 0) return Fail(a, "k:14,6,1,16", r);
        if ((r = WriteBankContent(*b, a)) < 0) return r;
        if ((r = m_commands.ActivateBank(a)) < 0) return Fail(a, "k:14,6,1,3", r);
    }
    // The bank just written and activated is in use even when no model bank bears its id.
    bool used[kCcoMaxBanks] = {};
    if (a < kCcoMaxBanks) used[a] = true;
    for (const auto& bank : m_banks) {
        if (!goOn) return CCO_E_CANCELLED;
        const BYTE id = bank->GetId();
        if (id < kCcoMaxBanks) used[id] = true;
        if (id == a) continue;
        position += 250;
        if ((r = m_commands.WriteBank(id, nullptr, 0)) < 0) return Fail(id, "k:14,6,1,8", r);
        if ((r = m_commands.WriteBankName(id, bank->GetName())) < 0) return Fail(id, "k:14,6,1,16", r);
        if ((r = WriteBankContent(*bank, id)) < 0) return r;
    }
    for (BYTE id = 0; id < kCcoMaxBanks; ++id)
        if (!used[id]) r = m_commands.DeleteBank(id);
    position = 1000;
    return r;
}
