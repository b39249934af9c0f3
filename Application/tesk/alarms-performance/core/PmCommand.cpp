/*
 * Builds the text commands for one unit's performance data and turns the replies into payload
 * bytes. Each request passes through Addressed, which picks the unit to send to and wraps far
 * commands, and then Send, which does the exchange over the link. Most go by way of SendParsed,
 * which also strips the reply down to its payload; the methods that need the raw reply or link
 * status call Send themselves. Nothing is kept between calls except the link source, which must be
 * set before the first command.
 */
#include "alarms-performance/core/PmCommand.h"

#include <algorithm>

#include "alarms-performance/core/PmResults.h"
#include "ovra/OvraResults.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

}  // namespace

// Splits a far number by thousands: 2005 gives hop 2 and unit 5, so the text gains the prefix
// "k:20,1,2,5," and goes to 126. Numbers below 1000 pass through unchanged.
std::string CPMDravoFenkCommand::Addressed(int unit, const std::string& text, int& sendTo) {
    if (unit < 1000) {
        sendTo = unit;
        return text;
    }
    sendTo = 126;
    return "k:20,1," + num(unit / 1000) + "," + num(unit % 1000) + "," + text;
}

// Asks the source for the link on every call, so no pointer outlives a reconnect here. On failure
// or a busy node the reply comes back empty.
base::Result CPMDravoFenkCommand::Send(int unit, const std::string& text, int option, int capacity,
                                       FmtBytes& reply) {
    FmtLink* link = m_source ? m_source() : nullptr;
    if (!link) return pm::kNoLink;
    FmtBytes command(text.begin(), text.end());
    command.push_back('\r');
    reply.assign(static_cast<std::size_t>(capacity) + 1, 0);
    int length = capacity;
    const base::Result r = link->SendMenuCommand(unit, command.data(), static_cast<int>(command.size()),
                                                 reply.data(), &length, option);
    // A busy node carried nothing out and its answer holds nothing to parse.
    if (base::failed(r) || r == ovra::kNodeBusy) {
        reply.clear();
        return r == ovra::kNodeBusy ? pm::kNodeBusy : r;
    }
    // The link writes the received length back; clamping keeps a negative or oversized one from
    // turning into a huge resize.
    reply.resize(static_cast<std::size_t>(std::clamp(length, 0, capacity)));
    return r;
}

base::Result CPMDravoFenkCommand::SendParsed(int unit, const std::string& text, FmtBytes& payload, int capacity) {
    payload.clear();
    FmtBytes reply;
    const base::Result r = Send(unit, text, 1, capacity, reply);
    if (base::failed(r)) return r;
    return CFMTDravoFenkCommand::ParseReply(reply.data(), static_cast<int>(reply.size()), payload);
}

base::Result CPMDravoFenkCommand::ReadSbList(int unit, FmtBytes& sbs) {
    int to = 0;
    const std::string text = Addressed(unit, "k:15,2", to);
    const base::Result r = SendParsed(to, text, sbs);
    // Sub-block numbers are single bytes, so a list longer than 256 can only hold repeats.
    if (sbs.size() > 256) sbs.resize(256);
    return r;
}

base::Result CPMDravoFenkCommand::ReadItemList(int unit, int sb, FmtBytes& items) {
    int to = 0;
    const std::string text = Addressed(unit, "k:15,3," + num(sb), to);
    return SendParsed(to, text, items);
}

base::Result CPMDravoFenkCommand::ReadRecordFormat(int unit, std::uint16_t& value) {
    int to = 0;
    const std::string text = Addressed(unit, "k:15,4", to);
    FmtBytes payload;
    const base::Result r = SendParsed(to, text, payload);
    // A node that does not know the question keeps the short records.
    if (r == pm::kRefusedIllegal) {
        value = 1001;
        return base::kOk;
    }
    if (base::failed(r)) return r;
    // High byte first: 0x03 0xEA gives 1002. A shorter payload leaves the caller's value as it
    // was.
    if (payload.size() >= 2) value = static_cast<std::uint16_t>((payload[0] << 8) | payload[1]);
    return r;
}

base::Result CPMDravoFenkCommand::ReadLatest(int unit, int sb, std::uint32_t id, std::uint8_t attr1,
                                             FmtBytes& records) {
    records.clear();
    // The lowest bit of the attribute picks the operation: 1 when set, otherwise 3. The id is sent
    // as both ends of the range, so one item is asked for.
    const int operation = (attr1 & 1) ? 1 : 3;
    int to = 0;
    const std::string text =
        Addressed(unit, "k:15,1," + num(sb) + "," + num(id) + "," + num(id) + "," + num(operation) + ",0", to);
    FmtBytes reply;
    const base::Result r = Send(to, text, 1, kReplyCapacity, reply);
    // This answer counts as a failure whatever the link status says, so it is tested on the raw
    // reply before parsing.
    if (reply.size() >= 2 && reply[0] == '&' && reply[1] == '0') return pm::kFail;
    if (base::failed(r)) return r;
    return CFMTDravoFenkCommand::ParseReply(reply.data(), static_cast<int>(reply.size()), records);
}

base::Result CPMDravoFenkCommand::ReadValues(int unit, int sb, std::uint32_t first, std::uint32_t last,
                                             int operation, FmtBytes& records) {
    int to = 0;
    const std::string text = Addressed(
        unit, "k:15,1," + num(sb) + "," + num(first) + "," + num(last) + "," + num(operation) + ",0", to);
    const base::Result r = SendParsed(to, text, records);
    if (base::failed(r)) return r;
    // Anything under 12 bytes is dropped whole, so callers never store a cut-off record.
    if (records.size() < 12) {
        records.clear();
        return pm::kShortValues;
    }
    return r;
}

base::Result CPMDravoFenkCommand::ResetCounters(int unit, int sb, std::uint32_t first, std::uint32_t last) {
    // Far units are reset through the near node like every other far command.
    int to = 0;
    const std::string text = Addressed(unit, "k:15,1," + num(sb) + "," + num(first) + "," + num(last) + ",5,0", to);
    FmtBytes payload;
    return SendParsed(to, text, payload);
}

// Uses Send rather than SendParsed because the link status must be examined before the reply, and
// an empty reply here means success.
base::Result CPMDravoFenkCommand::FinishReset(int unit) {
    int to = 0;
    const std::string text = Addressed(unit, "k:8,3,121", to);
    FmtBytes reply;
    const base::Result r = Send(to, text, 0, kReplyCapacity, reply);
    if (base::failed(r)) return r;
    // A refusal comes back as a positive link status: it is no reset.
    if (r == ovra::kIllegalCommand) return pm::kRefusedIllegal;
    if (r == ovra::kMissingRights) return pm::kRefusedRights;
    if (r == ovra::kFunctionalError) return pm::kRefusedFunctional;
    if (reply.empty()) return base::kOk;
    FmtBytes payload;
    return CFMTDravoFenkCommand::ParseReply(reply.data(), static_cast<int>(reply.size()), payload);
}

base::Result CPMDravoFenkCommand::ReadNodeTime(std::uint64_t& time, int unit) {
    int to = unit;
    std::string text = "k:11,50,30,0";
    if (unit >= 1000) {
        to = 126;
        // The clock is asked of unit 0 at the hop, whatever the unit: 2005 and 2007 send the same
        // command.
        text = "k:20,1," + num(unit / 1000) + ",0," + text;
    }
    FmtBytes reply;
    const base::Result r = Send(to, text, 1, kTimeReplyCapacity, reply);
    if (base::failed(r)) return r;  // the exchange failed: the time stays
    FmtBytes payload;
    const base::Result p = CFMTDravoFenkCommand::ParseReply(reply.data(), static_cast<int>(reply.size()), payload);
    time = 0;
    if (base::failed(p)) return p;
    // Eight bytes, high byte first; missing ones count as zero at the low end, so a payload of 01
    // 02 gives 0x0102000000000000.
    for (std::size_t i = 0; i < 8; ++i) time = (time << 8) | (i < payload.size() ? payload[i] : 0);
    return p;
}
