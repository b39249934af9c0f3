// The banks and connections as the node keeps them, with the whole-model read and write.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cross-connections/core/CcoCommands.h"
#include "cross-connections/core/CcoModel.h"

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
    void RemoveAllBanks() { m_banks.clear(); }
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

    // The node's banks into this (empty) model; position runs to 1000.
    long ReadFromNode(std::atomic<bool>& goOn, std::atomic<int>& position);
    // This model into the node. A model without banks is refused: it would delete every bank.
    long SendToNode(std::atomic<bool>& goOn, std::atomic<int>& position);

    // What the last failed write stopped at: the bank and the command ("" after a success).
    int GetFailedBank() const { return m_failedBank; }
    const std::string& GetFailedCommand() const { return m_failedCommand; }
    // After a failed write that had switched the node to the scratch bank: the bank the node runs
    // now, and whether that is the bank it ran before the write (-1: the write never switched).
    int GetRunningBank() const { return m_runningBank; }
    bool IsScratchRunning() const { return m_scratchRunning; }
    // What the user is told of it; empty when the write never switched banks.
    std::string RunningBankText() const;

private:
    long Fail(int bank, const char* command, long r);
    long WriteBankContent(const CCCBank& bank, BYTE id);
    // Makes before run again after a failure once the scratch bank may be running; returns r.
    long SwitchBack(BYTE before, BYTE scratch, bool scratchActive, long r);

    CCCODravoFenkCommand m_commands;
    std::vector<std::unique_ptr<CCCBank>> m_banks;
    int m_failedBank = -1;
    std::string m_failedCommand;
    int m_runningBank = -1;
    bool m_scratchRunning = false;
    int m_bankBefore = -1;
};
