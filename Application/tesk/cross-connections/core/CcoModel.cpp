/*
 * Models the channels of four hardware ports and the connections of a bank, both expressed as
 * (kind, value) pairs. CCCHWModel::Build asks the node model for port types, then for capacity
 * lists, and TakeCapacityPair turns each usable pair into a free channel. CCCBank keeps its
 * connections in a plain vector and searches it linearly by end points, so the first match
 * decides. The bank checks compare those same pairs with the sixteen values that belong to one bus
 * port.
 */
#include "cross-connections/core/CcoModel.h"

#include <algorithm>

#include "NodeModel/Qel.h"
#include "families/FamilyNe.h"

// Type 0 makes all the port's channels absent. Another type leaves their states alone, and
// TakeCapacityPair frees channels later, so the type must be set before the capacity list is
// taken.
void CCCPort::SetType(unsigned type) {
    m_type = type;
    if (type == 0)
        for (auto& c : m_channels) c.SetState(1);
}

// Indexes 0 and 1 share one slot: a name set under 0 is also the one read under 1. An index
// outside 0..3 gives -1, which the callers must test before using it as a subscript.
int CCCPort::SlotOf(int index) {
    switch (index) {
        case 0:
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 2;
        default:
            return -1;
    }
}

long CCCPort::GetName(int index, std::string& name) const {
    const int s = SlotOf(index);
    if (s < 0) return CCO_E_BAD_NAME_INDEX;
    name = m_names[static_cast<std::size_t>(s)].name;
    return 0;
}

long CCCPort::SetName(int index, const std::string& name) {
    const int s = SlotOf(index);
    if (s < 0) return CCO_E_BAD_NAME_INDEX;
    m_names[static_cast<std::size_t>(s)].name = name;
    return 0;
}

void CCCHWModel::GetChannels(int port, CCC2MChannel out[16]) const {
    for (int c = 0; c < 16; ++c) out[c] = m_ports[Index(port)].Channel(c);
}

// Port and channel are clamped here and in SetChannel, so channel 20 reads channel 15. GetState,
// SetState and SetSelected refuse such numbers instead.
void CCCHWModel::GetEndPoint(int port, int channel, BYTE& kind, BYTE& value) const {
    const CCC2MChannel& ch = m_ports[Index(port)].Channel(std::clamp(channel, 0, 15));
    kind = ch.GetKind();
    value = ch.GetValue();
}

void CCCHWModel::SetChannel(int port, int channel, int number, BYTE kind, BYTE value) {
    CCC2MChannel& ch = m_ports[Index(port)].Channel(std::clamp(channel, 0, 15));
    ch.SetNumber(number);
    ch.SetKind(kind);
    ch.SetValue(value);
}

long CCCHWModel::GetState(int port, int channel, int& state) const {
    if (port < 0 || port > 3) return CCO_E_BAD_PORT;
    if (channel < 0 || channel > 15) return CCO_E_BAD_PORT;
    state = m_ports[Index(port)].Channel(channel).GetState();
    return 0;
}

long CCCHWModel::SetState(int port, int channel, int state) {
    if (port < 0 || port > 3 || channel < 0 || channel > 15) return CCO_E_BAD_PORT;
    m_ports[Index(port)].Channel(channel).SetState(state);
    return 0;
}

long CCCHWModel::SetSelected(int port, int channel, BYTE flag) {
    if (port < 0 || port > 3 || channel < 0 || channel > 15) return CCO_E_BAD_PORT;
    m_ports[Index(port)].Channel(channel).SetSelected(flag);
    return 0;
}

void CCCHWModel::Reset() {
    for (auto& p : m_ports) p.SetType(0);
}

// Kinds come in pairs, such as 16 and 32, and are stored under the lower one, so later comparisons
// need only that kind.
void CCCHWModel::TakeCapacityPair(int port, BYTE kind, BYTE value) {
    // Writes to port 0 whichever port's list the pair came from. The sum is made in int, so value
    // 0 with kind 17 gives channel -1 and is dropped rather than wrapping to 255.
    auto set2M = [&](int channel, BYTE storedKind) {
        if (channel < 0 || channel > 15) return;  // no such channel on the 2M interface
        CCC2MChannel& ch = m_ports[0].Channel(channel);
        ch.SetState(0);
        ch.SetNumber(value);
        ch.SetKind(storedKind);
        ch.SetValue(value);
    };
    switch (kind) {
        case 16:
        case 32: {
            if (value < 16 || value > 63) return;
            // Value 37 goes to channel 5 with number 6. The port comes from the caller, not from
            // the value.
            CCC2MChannel& ch = m_ports[Index(port)].Channel(value % 16);
            ch.SetState(0);
            ch.SetNumber(value % 16 + 1);
            ch.SetKind(16);
            ch.SetValue(value);
            return;
        }
        case 17:
        case 33:
            return set2M(value - 1, 17);
        case 18:
        case 34:
            // The offsets place kinds 18 and 19 further along the interface: value 1 lands on
            // channel 4 for kind 18 and on channel 8 for kind 19.
            return set2M(value + 3, 18);
        case 19:
        case 35:
            return set2M(value + 7, 19);
        case 20:
        case 36:
            return set2M(value - 1, 20);
        default:
            return;
    }
}

long CCCHWModel::Build(CQel& model) {
    long result = 0;
    for (int p = 0; p < 4; ++p) {
        unsigned long type = 0;
        // A port whose type can't be read is treated as having no hardware, and its capacity is
        // not asked for.
        if (model.QueryCcoPortTypeData(p, type) < 0) type = 0;
        SetPortType(p, static_cast<unsigned>(type));
    }
    for (int p = 0; p < 4; ++p) {
        if (GetPortType(p) == 0) continue;
        QelCcoCapacity list[128];
        int count = 0;
        result = model.QueryCcoPortCapacity(p, count, list, 128);
        if (result < 0) continue;
        // The cap keeps the loop inside the array when the reported count exceeds 128.
        for (int i = 0; i < std::min(count, 128); ++i) TakeCapacityPair(p, list[i].slot, list[i].channel);
    }
    return result;
}

long CCCBank::AddConnection(const CCCConnection& c) {
    // Only the end points count as content: a connection with a name but four zero bytes is
    // refused. Duplicates are not looked for.
    if (c.IsEmpty()) return CCO_E_EMPTY_ENTRY;
    try {
        m_connections.push_back(c);
    } catch (const std::bad_alloc&) {
        return CCO_E_ADD_MEMORY;
    }
    return 0;
}

long CCCBank::AddConnections(const CCCConnection* list, int count) {
    long r = 0;
    for (int i = 0; i < count; ++i) r = AddConnection(list[i]);
    return r;
}

// Direction matters in the match: a connection stored with start and end swapped is not found. No
// match also returns 0.
long CCCBank::RemoveConnection(const CCCConnection& c) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->IsEmpty()) return CCO_E_EMPTY_ENTRY;
        if (it->SameEndPoints(c)) {
            // The erase invalidates the iterator, so the loop must be left at once.
            m_connections.erase(it);
            return 0;
        }
    }
    return 0;
}

// c serves as key and new value together: its end points select the connection and its name
// replaces the stored one.
long CCCBank::RenameConnection(const CCCConnection& c) {
    for (auto& k : m_connections)
        if (k.SameEndPoints(c)) {
            k.name = c.name;
            break;
        }
    return 0;
}

// On entry only c's start point is used, and it may match either end of a stored connection. A hit
// overwrites all of c; a miss leaves it unchanged and also returns 0.
long CCCBank::FindConnectionAt(CCCConnection& c) const {
    for (const auto& k : m_connections)
        if (k.LiesAt(c.startKind, c.startValue)) {
            c = k;
            break;
        }
    return 0;
}

// Fails when a connection uses a channel the bus port would not have under this code. Codes 1, 2
// and 3 allow the first 2, 4 and 8 channels. For port 2 and code 2, base is 32 and last is 35, so
// values 36..47 of this kind fail, while values outside 32..47 are ignored.
long CCCBank::CheckBusCapacity(int code, int tarvexPort, BYTE kind) const {
    const int base = 16 * tarvexPort;
    int last = base - 1;  // no channel allowed
    switch (code) {
        case 1:
            last = base + 1;
            break;
        case 2:
            last = base + 3;
            break;
        case 3:
            last = base + 7;
            break;
        case 4:
            // All sixteen channels are allowed, so no connection can lie beyond them.
            return 0;
        default:
            break;
    }
    auto beyond = [&](BYTE k, BYTE v) { return k == kind && v >= base && v <= base + 15 && v > last; };
    for (const auto& c : m_connections)
        if (beyond(c.startKind, c.startValue) || beyond(c.endKind, c.endValue)) return QEL_E_FAIL;
    return 0;
}

long CCCBank::CheckBusFree(int tarvexPort, BYTE kind) const {
    const int base = 16 * tarvexPort;
    auto on = [&](BYTE k, BYTE v) { return k == kind && v >= base && v <= base + 15; };
    for (const auto& c : m_connections)
        if (on(c.startKind, c.startValue) || on(c.endKind, c.endValue)) return QEL_E_FAIL;
    return 0;
}
