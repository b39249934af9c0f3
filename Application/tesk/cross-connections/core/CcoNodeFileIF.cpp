#include "cross-connections/core/CcoNodeFileIF.h"

#include <algorithm>

#include "cross-connections/core/CcoCore.h"

long CCcoNodeFileIF::WriteStorageDataIntoNode(COvraCore* link, std::atomic<bool>& goOn, std::atomic<int>& position) {
    m_sendFailure.clear();
    m_core.ForgetFailedWrite();
    return WriteBanks(link, goOn, position);
}

long CCcoNodeFileIF::Road(long& failure) const {
    failure = 0;
    // The window holds edits the block lacks: sending the block would leave them out unsaid, and
    // sending them would send what the file does not hold. The send-all must not pass for whole.
    if (m_state == kNotCurrent && m_core.GetSessionMode() == 0 && m_core.IsModified() &&
        m_core.ConnectionStateIsOffline())
        failure = CCO_E_CHANGES_NOT_STORED;
    // Connected, the window sends the user's bank changes itself: a block a read filled holds the node's
    // banks, and writing it back would rewrite every bank the user did not touch.
    else if (!m_core.ConnectionStateIsOffline() || m_state == kNotCurrent)
        return kSendNothing;
    else if (m_state == kNoData)
        failure = CCO_E_NOTHING_TO_SEND;
    else if (m_core.GetSessionMode() == 0)
        return kSendWindow;
    else if (m_data.banks.empty())
        return kSendNoBank;
    else
        return kSendBlock;
    return kSendNothing;
}

long CCcoNodeFileIF::Told(long r) {
    // The send's own message names only the reason: which bank the write left in what state is said
    // here, while the model still holds the banks' names.
    if (r < 0) m_sendFailure = m_core.FenkModel().FailedWriteText(r);
    return r;
}

long CCcoNodeFileIF::WriteBanks(COvraCore*, std::atomic<bool>& goOn, std::atomic<int>& position) {
    long failure = 0;
    switch (Road(failure)) {
        case kSendWindow:
            return Told(m_core.SendToNode(goOn, position));
        case kSendNoBank:
            position = 1000;
            return 0;
        case kSendBlock: {
            // A send-all that failed here must not be reported as a success.
            const long r = Told(m_core.BeginSession(1, goOn, position));
            m_core.EndSession(1);
            return r;
        }
        default:
            return failure;
    }
}

long CCcoNodeFileIF::CheckBeforeNodeWrite(COvraCore*, std::atomic<bool>& goOn) {
    m_sendFailure.clear();
    m_core.ForgetFailedWrite();
    return Check(goOn);
}

long CCcoNodeFileIF::Check(std::atomic<bool>& goOn) {
    long failure = 0;
    switch (Road(failure)) {
        case kSendWindow:
            // The file may go to another node than last time, or the node's banks have changed since.
            m_core.m_fenk.ForgetNodeBanks();
            return Told(m_core.m_fenk.CheckSendable(goOn));
        case kSendBlock: {
            // The block's banks, loaded for the check and dropped again.
            long r = m_core.LoadFromStorage();
            if (r >= 0) r = m_core.SelectCommandUnit();
            if (r >= 0) r = Told(m_core.m_fenk.CheckSendable(goOn));
            m_core.EndSession(1);
            return r;
        }
        case kSendNoBank:
            return 0;
        default:
            return failure;
    }
}

long CCcoNodeFileIF::ReadStorageDataFromNode(COvraCore*, std::atomic<bool>& goOn, std::atomic<int>& position) {
    // Banks an earlier read did not get are asked for again.
    if ((m_state != kNotCurrent && !HoldsBanksNotRead()) || m_core.GetSessionMode() == 0) return 0;
    const long r = m_core.BeginSession(2, goOn, position);
    m_core.EndSession(2);
    return r;
}

bool CCcoNodeFileIF::HoldsBanksNotRead() const {
    return m_state == kCurrent &&
           std::any_of(m_data.banks.begin(), m_data.banks.end(), [](const CcoStorageBank& b) { return b.notRead; });
}

std::string CCcoNodeFileIF::NotReadText() const {
    // With the window open it read the banks itself and named those it did not get.
    if (m_core.GetSessionMode() == 0 || m_state != kCurrent) return {};
    std::string text;
    for (const CcoStorageBank& b : m_data.banks)
        if (b.notRead)
            text += (text.empty() ? "" : "\n") + std::string("Cross-connection bank ") + std::to_string(b.id + 1) +
                    (b.name.empty() ? "" : " \"" + b.name + "\"");
    return text;
}

long CCcoNodeFileIF::ClearStorageData() {
    m_data = CcoStorage{};
    m_dirty = false;
    SetState(kNotCurrent);
    return 0;
}

long CCcoNodeFileIF::SetStorageData(const void* data, unsigned size) {
    if (size == 0) {
        m_data = CcoStorage{};
        SetState(kNoData);
        return 0;
    }
    // The node file is outside input: a block whose sizes or counts don't hold is refused.
    CcoStorage s;
    if (const long r = DecodeCcoStorage(static_cast<const std::uint8_t*>(data), size, s); r < 0) return r;
    m_data = std::move(s);
    SetState(kCurrent);
    return 0;
}

long CCcoNodeFileIF::GetStorageData(const void*& data, unsigned& size) {
    m_handedOut.clear();
    data = nullptr;
    size = 0;
    if (m_state == kNotCurrent && m_core.GetSessionMode() == 0) m_core.SaveToStorage();
    m_handedOut = EncodeCcoStorage(m_data);
    data = m_handedOut.data();
    size = static_cast<unsigned>(m_handedOut.size());
    m_dirty = false;
    return 0;
}

long CCcoNodeFileIF::GetEntry(int index, CcoStorageBank& entry) const {
    if (index < 0 || index >= GetBankCount()) return CCO_E_GET_ENTRY;
    entry = m_data.banks[static_cast<std::size_t>(index)];
    return 0;
}

void CCcoNodeFileIF::SetBanks(std::vector<CcoStorageBank> banks, BYTE active) {
    if (banks.size() > static_cast<std::size_t>(kCcoMaxBanks)) banks.resize(kCcoMaxBanks);
    m_data.banks = std::move(banks);
    m_data.active = active;
    m_dirty = true;
}
