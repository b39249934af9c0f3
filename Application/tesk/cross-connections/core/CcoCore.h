// The one cross-connection core of the program: hardware and node-side models, the window's
// session, the node-file block, and the checks that settings changes run against the stored banks.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "base/MessageTarget.h"
#include "cross-connections/core/CcoFenkModel.h"
#include "cross-connections/core/CcoModel.h"
#include "cross-connections/core/CcoNodeFileIF.h"
#include "cross-connections/core/CcoStorageBlock.h"

class CQel;
class COvraCore;

// What the core needs of the application.
class CcoEnvironment {
public:
    virtual ~CcoEnvironment() = default;
    virtual CQel* Model() = 0;
    virtual COvraCore* Link() = 0;
    // 0 nothing open, 1 a node file offline, 2 connected.
    virtual int ConnectionState() = 0;
};

class CCCOCore : public CcoLinkSource {
public:
    CCCOCore(CcoEnvironment& env, base::MessageId refreshMessage);
    ~CCCOCore() override = default;

    // Wiring and session.
    long GetNodeFileIF(CCcoNodeFileIF*& block) {
        block = &m_block;
        return 0;
    }
    CCcoNodeFileIF& NodeFileIF() { return m_block; }
    long BeginSession(int kind, std::atomic<bool>& goOn, std::atomic<int>& position);
    long EndSession(int kind);
    void Reset();
    // The window that takes the refresh message; null forgets it.
    void SetViewWindow(base::MessageTarget* window) { m_window = window; }
    int GetSessionMode() const { return m_sessionMode; }
    long SelectCommandUnit();
    long ReadFromNode(std::atomic<bool>& goOn, std::atomic<int>& position);
    long SendToNode(std::atomic<bool>& goOn, std::atomic<int>& position);
    long LoadFromStorage();
    long SaveToStorage();

    // Hardware side.
    long RefreshHardware();
    long UpdatePortNames();
    long GetPortType(int port, unsigned& type) const;
    long GetPortChannels(int port, CCC2MChannel out[16]) const;
    long GetPortName(int port, std::string& name, int index) const;
    long GetPortLabel(int port, std::string& label, int index) const;
    long GetPortUsage(int port, int& first, int& second);
    long GetChannelState(int port, int channel, int& state) const { return m_hw.GetState(port, channel, state); }
    long SetChannelState(int port, int channel, int state) { return m_hw.SetState(port, channel, state); }
    long SetChannelSelected(int port, int channel, BYTE flag) { return m_hw.SetSelected(port, channel, flag); }
    long UpdateChannelStates();
    long DecodeConnectionPoint(int& port, int& channel, BYTE kind, BYTE value) const;
    long GetInterfaceGroup(int channel, int& group) const;

    // Banks.
    long GetBankIds(std::vector<BYTE>& ids) const { return m_fenk.GetBankIds(ids); }
    long GetBankName(BYTE id, std::string& name) const;
    long GetActiveBankId(BYTE& id) const {
        m_fenk.GetActiveBankId(id);
        return 0;
    }
    long GetCurrentBankId(BYTE& id) const {
        id = m_currentBank;
        return 0;
    }
    long SetCurrentBank(BYTE id);
    long AddBank(BYTE id, const std::string& name);
    long RenameBank(BYTE id, const std::string& name);
    long RemoveBank(BYTE id);
    long ActivateBank(BYTE id);
    long CopyBank(BYTE source, BYTE target);
    // CCO_E_BANK_NOT_READ for a bank the node did not give whole: it takes no change.
    long CheckBankRead(BYTE id) const;
    std::vector<BYTE> GetNotReadBanks() const { return m_fenk.GetNotReadBanks(); }
    long BankNameExists(const std::string& name, bool& exists) const { return m_fenk.BankNameExists(name, exists); }
    // Unnamed banks are scratch banks a cut write left in the node; dropping them is a change to send.
    std::vector<BYTE> GetUnnamedBanks() const { return m_fenk.GetUnnamedBanks(); }
    long DropUnnamedBanks();
    long GetBankConnections(BYTE id, std::vector<CCCConnection>& out) const { return m_fenk.GetConnections(id, out); }

    // Connections of the current bank as port/channel pairs.
    long GetUIConnections(std::vector<CCCUIConnection>& out);
    long AddConnections(const CCCUIConnection* list, int count);
    long RemoveConnections(const CCCUIConnection* list, int count);
    long RenameConnection(const CCCUIConnection& c);
    long FindConnectionAt(int port, int channel, CCCUIConnection& out) const;

    int GetViewMode() const { return m_viewMode; }
    void SetViewMode(int mode) { m_viewMode = mode; }
    bool IsModified() const { return m_modified.load(); }
    // A node file is open, no node connected.
    bool ConnectionStateIsOffline() const { return m_env.ConnectionState() == 1; }
    bool ConnectionStateIsConnected() const { return m_env.ConnectionState() == 2; }

    // Settings changes of the buses and the operating mode.
    long OnTvUsageChanged(int unit, int bus, int newValue, int oldValue);
    long OnTvCapacityChanged(int check, int unit, int bus, int newCode, int oldCode);
    long OnOperatingModeChanged(int check, int newMode, std::string* message);

    // The command layer's link; tests give their own.
    void SetLinkSource(CcoLinkSource* source) { m_fenk.Commands().SetLinkSource(source ? source : this); }
    CcoLink* AcquireLink() override;
    const CCCFenkModel& FenkModel() const { return m_fenk; }
    void ForgetFailedWrite() { m_fenk.ForgetFailedWrite(); }
    const CCCHWModel& HWModel() const { return m_hw; }
    CCCHWModel& HWModel() { return m_hw; }
    unsigned GetOperatingMode() const { return m_operatingMode; }

private:
    friend class CCcoNodeFileIF;
    void Changed();
    // The node or the node file took the model: its change mark goes (on the worker of a send or read,
    // while the window's enable checks read it).
    void ChangesTaken(bool nodeTookIt);
    // A read or send failed part-way: what the node holds is no longer known.
    void TakenUnknown();
    void Post(std::uintptr_t wParam);
    long EncodePoint(const CCP& p, BYTE& kind, BYTE& value) const;
    long DecodeConnection(const CCCConnection& c, CCCUIConnection& out) const;
    // Runs check on the session's model, or on the block's banks loaded for it and dropped again.
    template <class F>
    long CheckStoredModel(F check);

    CcoEnvironment& m_env;
    base::MessageId m_refreshMessage;
    CCCHWModel m_hw;
    CCCFenkModel m_fenk;
    CCcoNodeFileIF m_block;
    COvraCcoLink m_link;
    BYTE m_currentBank = 0;
    int m_viewMode = 0;
    unsigned m_operatingMode = 0;
    int m_sessionMode = 2;
    // Set by an edit on the UI thread, cleared by a send's worker: both under m_marks, with the
    // block's state before the change.
    std::atomic<bool> m_modified{false};
    std::mutex m_marks;
    // The banks as the node or the node file last took them (names, active bank, connections in any
    // order): an edit that brings the model back to them leaves nothing to send. Not known after a
    // read or send that failed part-way.
    std::vector<CcoStorageBank> Picture() const;
    std::vector<CcoStorageBank> m_taken;
    bool m_takenKnown = false;
    base::MessageTarget* m_window = nullptr;
};

// Reads (mode 1) or sends (mode 0) the core's model under the progress runner.
class CCcoProgressActor : public CQelProgressActor {
public:
    explicit CCcoProgressActor(CCCOCore* core) : m_core(core) {}
    void SetMode(int mode) { m_mode = mode; }
    bool IsSendNeeded() override { return true; }
    bool IsRefreshNeeded() override { return false; }
    long ActSend(CQelProgressInfo& progress) override;

private:
    CCCOCore* m_core;
    int m_mode = 1;
};
