// The cross-connections' part of a node file, and of the node model's read-all and send-all.
#pragma once
#include <vector>

#include "NodeModel/NodeFileIF.h"
#include "cross-connections/core/CcoStorageBlock.h"

class CCCOCore;

class CCcoNodeFileIF : public CQelNodeFileIF {
public:
    // State: 0 the file had no data, 1 not current, 2 current.
    enum { kNoData = 0, kNotCurrent = 1, kCurrent = 2 };

    explicit CCcoNodeFileIF(CCCOCore& core) : m_core(core) {}

    long WriteStorageDataIntoNode(COvraCore*, std::atomic<bool>& goOn, std::atomic<int>& position) override;
    long ReadStorageDataFromNode(COvraCore*, std::atomic<bool>& goOn, std::atomic<int>& position) override;
    long CheckBeforeNodeWrite(COvraCore*, std::atomic<bool>& goOn) override;
    long GetProgressInfoForNodeWrite(unsigned& count) override {
        count = 1000;
        return 0;
    }
    long GetProgressInfoForNodeRead(unsigned& count) override {
        count = 1000;
        return 0;
    }
    long ClearStorageData() override;
    long SetStorageData(const void* data, unsigned size) override;
    long GetStorageData(const void*& data, unsigned& size) override;
    long IsDirty(bool& dirty) override {
        dirty = m_dirty;
        return 0;
    }
    std::string NotReadText() const override;
    std::string SendFailureText() const override { return m_sendFailure; }
    void ForgetSendFailure() override { m_sendFailure.clear(); }
    bool HoldsBanksNotRead() const;

    int GetState() const { return m_state; }
    void SetState(int state) {
        m_state = state;
        m_stateBeforeChange = -1;
    }
    // A change in the core's model: the block is no longer current, but still holds what it held.
    void MarkChanged() {
        if (m_state != kNotCurrent) m_stateBeforeChange = m_state;
        m_state = kNotCurrent;
    }
    // The changes were thrown away unsaved: the block is again what it was before them.
    void ChangesDiscarded() {
        if (m_state == kNotCurrent && m_stateBeforeChange >= 0) m_state = m_stateBeforeChange;
        m_stateBeforeChange = -1;
    }
    // The node took the core's model: what the block held no longer matches the node.
    void ForgetStateBeforeChange() { m_stateBeforeChange = -1; }
    int GetBankCount() const { return static_cast<int>(m_data.banks.size()); }
    // 255 unless the block is current.
    BYTE GetActiveBankId() const { return m_state == kCurrent ? m_data.active : 255; }
    long GetEntry(int index, CcoStorageBank& entry) const;
    // Replaces the block's banks (at most four) and active id.
    void SetBanks(std::vector<CcoStorageBank> banks, BYTE active);

private:
    CCCOCore& m_core;
    CcoStorage m_data;
    int m_state = kNotCurrent;
    int m_stateBeforeChange = -1;  // -1: nothing to go back to
    bool m_dirty = false;
    std::vector<std::uint8_t> m_handedOut;
    std::string m_sendFailure;
    long WriteBanks(COvraCore*, std::atomic<bool>& goOn, std::atomic<int>& position);
    // What a send of this block writes: nothing, the window's banks, a file without banks, or the
    // block's banks; failure is set where the send must fail instead.
    enum { kSendNothing, kSendWindow, kSendNoBank, kSendBlock };
    long Road(long& failure) const;
    // The reads a send of this block needs before it writes anything.
    long Check(std::atomic<bool>& goOn);
    // Keeps what a failed write tells of the banks.
    long Told(long r);
};
