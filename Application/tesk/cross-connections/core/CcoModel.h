// The cross-connection data: ports and channels of the hardware, banks and connections as the node
// keeps them, and the port/channel copies the window works with.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cross-connections/core/CcoResults.h"

using BYTE = std::uint8_t;

// True for a bank or connection name the node and the node file can keep.
bool IsValidCcoName(const std::string& name);

class CCC2MChannel {
public:
    virtual ~CCC2MChannel() = default;
    BYTE GetValue() const { return m_value; }
    void SetValue(BYTE v) { m_value = v; }
    BYTE GetKind() const { return m_kind; }
    void SetKind(BYTE k) { m_kind = k; }
    int GetNumber() const { return m_number; }
    void SetNumber(int n) { m_number = n; }
    BYTE GetSelected() const { return m_selected; }
    void SetSelected(BYTE s) { m_selected = s; }
    int GetState() const { return m_state; }
    void SetState(int s) { m_state = s; }

private:
    BYTE m_value = 0;
    BYTE m_kind = 0;
    int m_number = 0;
    BYTE m_selected = 0;
    int m_state = 1;  // 1 absent, 0 free, 2 used by the bank on show
};

class CCCConnectionUnit {
public:
    std::string name;
};

class CCCPort {
public:
    CCCPort() { SetType(0); }
    virtual ~CCCPort() = default;
    unsigned GetType() const { return m_type; }
    void SetType(unsigned type);
    CCC2MChannel& Channel(int c) { return m_channels[static_cast<std::size_t>(c)]; }
    const CCC2MChannel& Channel(int c) const { return m_channels[static_cast<std::size_t>(c)]; }
    long GetName(int index, std::string& name) const;
    long SetName(int index, const std::string& name);

private:
    static int SlotOf(int index);
    std::array<CCC2MChannel, 16> m_channels;
    std::array<CCCConnectionUnit, 3> m_names;
    unsigned m_type = 0;
};

class CQel;

class CCCHWModel {
public:
    virtual ~CCCHWModel() = default;
    void SetPortType(int port, unsigned type) { m_ports[Index(port)].SetType(type); }
    unsigned GetPortType(int port) const { return m_ports[Index(port)].GetType(); }
    void GetChannels(int port, CCC2MChannel out[16]) const;
    void GetEndPoint(int port, int channel, BYTE& kind, BYTE& value) const;
    void SetChannel(int port, int channel, int number, BYTE kind, BYTE value);
    long GetState(int port, int channel, int& state) const;
    long SetState(int port, int channel, int state);
    long SetSelected(int port, int channel, BYTE flag);
    long GetPortName(int port, int index, std::string& name) const { return m_ports[Index(port)].GetName(index, name); }
    long SetPortName(int port, int index, const std::string& name) { return m_ports[Index(port)].SetName(index, name); }
    // Every port without hardware.
    void Reset();
    // From the node model's port types and capacity lists; the result of the last capacity query.
    long Build(CQel& model);
    // One (kind, value) pair of port's capacity list; other kinds and bus values outside 16..63 are left out.
    void TakeCapacityPair(int port, BYTE kind, BYTE value);

private:
    static std::size_t Index(int port) { return static_cast<std::size_t>(port < 0 ? 0 : port > 3 ? 3 : port); }
    std::array<CCCPort, 4> m_ports;
};

class CCCConnection {
public:
    BYTE startKind = 0, startValue = 0, endKind = 0, endValue = 0;
    std::string name;

    bool SameEndPoints(const CCCConnection& o) const {
        return startKind == o.startKind && startValue == o.startValue && endKind == o.endKind && endValue == o.endValue;
    }
    bool LiesAt(BYTE kind, BYTE value) const {
        return (startKind == kind && startValue == value) || (endKind == kind && endValue == value);
    }
    bool IsEmpty() const { return startKind == 0 && startValue == 0 && endKind == 0 && endValue == 0; }
};

class CCCBank {
public:
    virtual ~CCCBank() = default;
    BYTE GetId() const { return m_id; }
    void SetId(BYTE id) { m_id = id; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    BYTE GetActive() const { return m_active; }
    void SetActive(BYTE a) { m_active = a ? 1 : 0; }
    // None when the node did not give it; why then says the node's reason.
    std::optional<std::uint16_t> GetStatus() const { return m_status; }
    const std::string& StatusNotReadReason() const { return m_statusNotReadReason; }
    void SetStatus(std::uint16_t s) {
        m_status = s;
        m_statusNotReadReason.clear();
    }
    void SetStatusNotRead(const std::string& why) {
        m_status.reset();
        m_statusNotReadReason = why;
    }
    // A bank the node listed without giving its name or all its connections: shown as not read, and
    // never written, deleted or stored as the node's. why says what was missing and the node's reason.
    bool IsNotRead() const { return m_notRead; }
    const std::string& NotReadReason() const { return m_notReadReason; }
    void SetNotRead(const std::string& why) {
        if (!m_notRead) m_notReadReason = why;
        m_notRead = true;
    }

    long AddConnection(const CCCConnection& c);
    long AddConnections(const CCCConnection* list, int count);
    long RemoveConnection(const CCCConnection& c);
    void RemoveAllConnections() { m_connections.clear(); }
    long RenameConnection(const CCCConnection& c);
    long FindConnectionAt(CCCConnection& c) const;
    const std::vector<CCCConnection>& GetConnections() const { return m_connections; }
    int GetConnectionCount() const { return static_cast<int>(m_connections.size()); }

    long CheckBusCapacity(int code, int tarvexPort, BYTE kind) const;
    long CheckBusFree(int tarvexPort, BYTE kind) const;

private:
    std::vector<CCCConnection> m_connections;
    std::string m_name;
    std::string m_notReadReason;
    bool m_notRead = false;
    BYTE m_id = 0;
    BYTE m_active = 0;
    std::optional<std::uint16_t> m_status;
    std::string m_statusNotReadReason;
};

class CCP {
public:
    virtual ~CCP() = default;
    int GetPort() const { return m_port; }
    void SetPort(int p) { m_port = p; }
    int GetChannel() const { return m_channel; }
    void SetChannel(int c) { m_channel = c; }
    bool operator==(const CCP& o) const { return m_port == o.m_port && m_channel == o.m_channel; }

private:
    int m_port = 0;
    int m_channel = 0;
};

class CCCUIConnection {
public:
    CCP start, end;
    std::string name;
    void SetStartPoint(int port, int channel) {
        start.SetPort(port);
        start.SetChannel(channel);
    }
    void SetEndPoint(int port, int channel) {
        end.SetPort(port);
        end.SetChannel(channel);
    }
    void Set(const CCP& s, const CCP& e, const std::string& n) {
        start = s;
        end = e;
        name = n;
    }
};
