/*
 * Builds the text commands for alarms, history, fault texts, node time and status, sends them
 * through the link and turns the answers into bytes, text or numbers. Most reads go through
 * SendParsed, which strips the reply frame; troubleshooting texts and the hop query go through
 * SendText, which takes the answer as plain text. Both rest on Send, which fetches the link anew
 * for each command and translates refusals. Commands for a far node are wrapped in a prefix naming
 * hop and unit and go to unit 126. ReadUnitStatus bypasses all this with a one-byte datalink
 * command.
 */
#include "alarms-performance/core/FmtCommand.h"

#include <algorithm>
#include <cstdlib>

#include "alarms-performance/core/FmtResults.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"

base::Result COvraFmtLink::SendMenuCommand(int unit, const std::uint8_t* command, int length, std::uint8_t* reply,
                                           int* replyLength, int option) {
    // Send closes its commands with a CR, while CFMTCore::ClearAlarmHistory passes one without;
    // both forms are accepted here.
    if (length > 0 && command[length - 1] == '\r') --length;
    return m_link->SendMenuCommand(unit, command, length, reply, replyLength, option, -1, -1, -1, -1, nullptr, "");
}

base::Result COvraFmtLink::SendDatalinkCmd(int address, const std::uint8_t* command, int length,
                                           std::uint8_t* reply, int* replyLength) {
    return m_link->SendDatalinkCmd(address, command, length, reply, replyLength, nullptr);
}

// Reads bytes 0 to 11 without a length check, so b must point at a whole record of kFmtRecordSize
// bytes.
FmtAlarmRecord DecodeAlarmRecord(const std::uint8_t* b) {
    FmtAlarmRecord r;
    r.subBlock = b[0];
    r.flags = b[1];
    // High byte first: 0x12 followed by 0x34 gives 0x1234, which is 4660.
    r.faultCode = static_cast<std::uint16_t>((b[2] << 8) | b[3]);
    for (int i = 4; i < 12; ++i) r.time = (r.time << 8) | b[i];
    return r;
}

base::Result CFMTDravoFenkCommand::ParseReply(const std::uint8_t* reply, int length, FmtBytes& payload) {
    payload.clear();
    if (length <= 0) return fmt::kFail;
    const std::uint8_t first = reply[0];
    // Both bytes must match for a data frame. The CR and refusal marks below are all above 8 as a
    // first byte, so they cannot be taken for one. A frame of 8 bytes yields bytes 4 to 6 as
    // payload; one of 5 or fewer succeeds with an empty payload.
    if (length >= 2 && first < 9 && reply[1] >= '0' && reply[1] <= '7') {
        // Header (2), an unused word (2), payload, end byte.
        if (length > 5) payload.assign(reply + 4, reply + length - 1);
        return base::kOk;
    }
    switch (first) {
        // An answer starting with CR is a success without data, so callers must accept an empty
        // payload.
        case '\r': return base::kOk;
        case '!': return fmt::kRefusedRights;
        case '#': return fmt::kRefusedFunctional;
        case '?': return fmt::kRefusedIllegal;
        default: return fmt::kFail;
    }
}

// Callers pass 0 for a value they do not want checked. With several bad values the fault code is
// reported first, then the sub-block, then the unit.
base::Result CFMTDravoFenkCommand::CheckArgs(long unit, long subBlock, long faultCode) {
    // A fault code is 16 bits, a sub-block and a unit number 8 bits.
    if (faultCode < 0 || faultCode > 65535) return fmt::kBadFaultCode;
    if (subBlock < 0 || subBlock > 255) return fmt::kBadSubBlock;
    if (unit < 0 || unit > 255) return fmt::kBadUnit;
    return base::kOk;
}

FmtLink* CFMTDravoFenkCommand::AttachCore() {
    // Asked for on every command and not kept, so a link that was replaced or dropped in between
    // is noticed. The test also covers a source that was never set, as calling an empty
    // std::function throws.
    return m_source ? m_source() : nullptr;
}

base::Result CFMTDravoFenkCommand::Send(int unit, const std::string& text, int option, FmtBytes& reply) {
    FmtLink* link = AttachCore();
    if (!link) return fmt::kNoLink;
    FmtBytes command(text.begin(), text.end());
    command.push_back('\r');
    // The buffer holds one byte more than the capacity told to the link, so even a full answer is
    // followed by a zero byte.
    reply.assign(kReplyCapacity + 1, 0);
    int length = kReplyCapacity;
    const base::Result r = link->SendMenuCommand(unit, command.data(), static_cast<int>(command.size()),
                                                 reply.data(), &length, option);
    // A busy node carried nothing out and its answer holds nothing to parse; nor does a refusal the
    // link names itself (a text read), which would otherwise pass for the text.
    if (base::failed(r) || r == ovra::kNodeBusy || ovra::isRefusal(r)) {
        reply.clear();
        if (r == ovra::kNodeBusy) return fmt::kNodeBusy;
        // These become the same codes ParseReply gives for a refusal inside the reply, so callers
        // see one set of codes whichever way the refusal arrived.
        if (r == ovra::kIllegalCommand) return fmt::kRefusedIllegal;
        if (r == ovra::kMissingRights) return fmt::kRefusedRights;
        if (r == ovra::kFunctionalError) return fmt::kRefusedFunctional;
        // Other link errors pass unchanged: CFMTCore compares them with the link's timeout codes
        // to decide whether to go on asking a far node.
        return r;
    }
    // The reported length is clamped before use, so a negative or oversized count cannot produce a
    // wrong size.
    reply.resize(static_cast<std::size_t>(std::clamp(length, 0, kReplyCapacity)));
    return r;
}

base::Result CFMTDravoFenkCommand::SendParsed(int unit, const std::string& text, FmtBytes& payload) {
    FmtBytes reply;
    const base::Result r = Send(unit, text, 1, reply);
    if (base::failed(r)) return r;
    // A non-failing status from Send is dropped here; the reply's own content decides the result.
    return ParseReply(reply.data(), static_cast<int>(reply.size()), payload);
}

base::Result CFMTDravoFenkCommand::ReadCurrentAlarms(int unit, FmtBytes& out) {
    return SendParsed(unit, "k:13,2", out);
}

base::Result CFMTDravoFenkCommand::ReadFarCurrentAlarms(int hop, int unit, FmtBytes& out) {
    // For hop 2 and unit 5 this sends "k:20,1,2,5,k:13,2": the prefix, then the same command a
    // near unit gets.
    return SendParsed(126, "k:20,1," + std::to_string(hop) + "," + std::to_string(unit) + ",k:13,2", out);
}

base::Result CFMTDravoFenkCommand::ReadHistoryPage(int unit, FmtBytes& out, int first, int count,
                                                   std::uint64_t since) {
    if (const base::Result c = CheckArgs(unit, 0, 0); c != base::kOk) return c;
    // The caller pages by raising first by count until a page comes back short. First 20, count 10
    // and since 0 give "k:13,4,20,10,0".
    return SendParsed(unit, "k:13,4," + std::to_string(first) + "," + std::to_string(count) + "," + std::to_string(since),
                      out);
}

base::Result CFMTDravoFenkCommand::ReadFaultCodeText(int unit, int subBlock, long faultCode, std::string& text) {
    if (const base::Result c = CheckArgs(unit, subBlock, faultCode); c != base::kOk) return c;
    FmtBytes payload;
    const base::Result r =
        SendParsed(unit, "k:6,6,1," + std::to_string(subBlock) + "," + std::to_string(faultCode) + ",1", payload);
    // A failed read still leaves a displayable fallback in text, along with the error. Without a
    // link, text stays as the caller had it.
    if (base::failed(r) && r != fmt::kNoLink) {
        text = "Error getting FC literal";
        return r;
    }
    if (base::failed(r)) return r;
    text.assign(payload.begin(), payload.end());
    return r;
}

base::Result CFMTDravoFenkCommand::ReadFarFaultCodeText(int hop, int unit, int subBlock, long faultCode,
                                                        std::string& text) {
    FmtBytes payload;
    const base::Result r = SendParsed(126,
                                      "k:20,1," + std::to_string(hop) + "," + std::to_string(unit) + ",k:6,6,1," +
                                          std::to_string(subBlock) + "," + std::to_string(faultCode) + ",1",
                                      payload);
    if (base::failed(r) && r != fmt::kNoLink) {
        text = "Error getting FC literal";
        return r;
    }
    if (base::failed(r)) return r;
    text.assign(payload.begin(), payload.end());
    // A far node's literal comes with its line end and padding.
    if (text.find("\r\n") != std::string::npos) {
        // Only the tail is trimmed, so line breaks inside the text stay; a text of nothing but
        // blanks becomes empty.
        const std::size_t end = text.find_last_not_of(" \t\r\n");
        text.erase(end == std::string::npos ? 0 : end + 1);
    }
    return r;
}

base::Result CFMTDravoFenkCommand::SendText(int unit, const std::string& text, std::string& out) {
    out.clear();
    FmtBytes reply;
    // The answer does not pass through ParseReply, so a refusal is recognised only if Send reports
    // it from the link's result.
    const base::Result r = Send(unit, text, 0, reply);
    if (base::failed(r)) return r;
    if (reply.empty()) return fmt::kNoText;
    const std::size_t n = std::min<std::size_t>(reply.size(), 1023);
    out.assign(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n));
    // The text ends at its first NUL, as the caller's buffer would.
    if (const std::size_t nul = out.find('\0'); nul != std::string::npos) out.erase(nul);
    return base::kOk;
}

base::Result CFMTDravoFenkCommand::ReadTroubleshootingText(int unit, long faultCode, int subBlock, std::string& text) {
    if (const base::Result c = CheckArgs(unit, 0, 0); c != base::kOk) return c;
    return SendText(unit, "k:6,6,1," + std::to_string(subBlock) + "," + std::to_string(faultCode) + ",10,0", text);
}

base::Result CFMTDravoFenkCommand::ReadFarTroubleshootingText(int hop, int unit, long faultCode, int subBlock,
                                                              std::string& text) {
    if (const base::Result c = CheckArgs(unit, 0, 0); c != base::kOk) return c;
    return SendText(126,
                    "k:20,1," + std::to_string(hop) + "," + std::to_string(unit) + ",k:6,6,1," +
                        std::to_string(subBlock) + "," + std::to_string(faultCode) + ",10,0",
                    text);
}

base::Result CFMTDravoFenkCommand::ReadNodeTime(std::uint64_t& time) {
    FmtBytes payload;
    const base::Result r = SendParsed(0, "k:11,50,30,0", payload);
    if (base::failed(r)) return r;
    // Missing bytes count as zeros after the given ones.
    time = 0;
    // The first byte is the highest: a payload of 01 02 gives 0x0102000000000000, an empty one
    // gives 0, and bytes past the eighth are ignored.
    for (std::size_t i = 0; i < 8; ++i) time = (time << 8) | (i < payload.size() ? payload[i] : 0);
    return r;
}

base::Result CFMTDravoFenkCommand::ReadFarEndStatus(FmtBytes& status, int hop) {
    status.clear();
    FmtBytes reply;
    const base::Result r = Send(126, "k:20,2," + std::to_string(hop) + ",1", 1, reply);
    // Stricter than SendParsed: any status other than kOk ends the read, with the status list
    // already emptied above.
    if (r != base::kOk) return r;
    FmtBytes payload;
    const base::Result p = ParseReply(reply.data(), static_cast<int>(reply.size()), payload);
    if (base::failed(p)) return p;
    // The bound is on the status bytes, as for the near end, not on the framed reply.
    if (payload.size() > static_cast<std::size_t>(kMaxStatusBytes)) return fmt::kFail;
    status = std::move(payload);
    return base::kOk;
}

base::Result CFMTDravoFenkCommand::ReadHopUp(int hop, bool& up) {
    up = false;
    std::string text;
    const base::Result r = SendText(126, "k:20,4," + std::to_string(hop), text);
    if (base::failed(r)) return r;
    char* end = nullptr;
    const long tarvex = std::strtol(text.c_str(), &end, 10);
    // A down hop is said by a number no tarvex has; an answer that is no number says nothing.
    if (end == text.c_str()) return fmt::kFail;
    // "2" means up and "7" means down, both with kOk. Callers must check the result first, since
    // up is also false when the read failed.
    up = tarvex >= 0 && tarvex <= 3;
    return base::kOk;
}

base::Result CFMTDravoFenkCommand::ReadUnitStatus(FmtBytes& status) {
    status.clear();
    FmtLink* link = AttachCore();
    if (!link) return fmt::kNoLink;
    const std::uint8_t command = 0x01;
    FmtBytes reply(kReplyCapacity + 1, 0);
    int length = kReplyCapacity;
    const base::Result r = link->SendDatalinkCmd(0, &command, 1, reply.data(), &length);
    if (r != base::kOk) return r;
    // An overlong answer is rejected whole, not cut. CFMTCore uses a byte's position as the unit
    // number.
    if (length > kMaxStatusBytes) return fmt::kFail;
    // These bytes carry no menu frame and are taken as they came; a length of zero or less gives
    // an empty status.
    status.assign(reply.begin(), reply.begin() + std::max(0, length));
    return base::kOk;
}
