/*
 * Reads and sets the node's 64-bit clock by sending a text command over the link. A write appends
 * the new time as eight binary bytes, while a read decodes the time from a fixed place in the
 * reply. Both go through Send, which hands back the link's own result, so ReadClock looks at the
 * reply only once that result is kOk.
 */
#include "node-settings/NodeClock.h"

#include <array>
#include <string_view>

#include "base/BigEndian.h"
#include "node-settings/NodeSettingsEnv.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"

namespace {
constexpr std::string_view kReadCommand = "k:11,50,30,0";
constexpr std::string_view kWriteCommand = "k:11,50,30,1";
constexpr int kReplyCapacity = 4096;
constexpr int kTimeOffset = 4;
constexpr int kReplyLength = kTimeOffset + 8;
}  // namespace

CNESClock::CNESClock(COvraCore* link) : m_link(link) {}

std::vector<std::uint8_t> CNESClock::ReadRequest() {
    return {kReadCommand.begin(), kReadCommand.end()};
}

std::vector<std::uint8_t> CNESClock::WriteRequest(std::uint64_t nodeTime) {
    std::vector<std::uint8_t> request(kWriteCommand.begin(), kWriteCommand.end());
    // After the 12 command characters come a zero byte, '1', a two-byte length of 8, the eight
    // time bytes and a carriage return: 25 bytes in all. The length counts the time bytes only.
    request.push_back(0x00);
    request.push_back('1');
    CBigEndianWord length;
    length.Set(std::uint16_t{8});
    request.insert(request.end(), length.bytes(), length.bytes() + 2);
    CBigEndianQWord time;
    time.Set(nodeTime);
    request.insert(request.end(), time.bytes(), time.bytes() + 8);
    request.push_back('\r');
    return request;
}

bool CNESClock::ParseReadReply(const std::uint8_t* reply, int length, std::uint64_t& nodeTime) {
    if (!reply || length < kReplyLength) return false;
    std::uint64_t v = 0;
    // The most significant byte comes first: a reply whose last two bytes are 03 E8, with zeros
    // before them, gives 3 * 256 + 232 = 1000.
    for (int i = kTimeOffset; i < kReplyLength; ++i) v = (v << 8) | reply[i];
    nodeTime = v;
    return true;
}

namespace {
base::Result Send(COvraCore* link, const std::vector<std::uint8_t>& request, std::vector<BYTE>& reply,
                  int& replyLength) {
    if (!link) return ovra::kNotConnected;
    reply.assign(kReplyCapacity, 0);
    // Goes in as the buffer's capacity; ReadClock then takes it as the length of the answer.
    replyLength = kReplyCapacity;
    return link->SendMenuCommand(0, request.data(), static_cast<int>(request.size()), reply.data(), &replyLength,
                                 1, -1, -1, -1, -1, nullptr, "");
}
}  // namespace

base::Result CNESClock::WriteClock(std::uint64_t nodeTime) {
    std::vector<BYTE> reply;
    int length = 0;
    // Without a link of its own the object asks the environment at each call, so it follows a link
    // that changes.
    return Send(m_link ? m_link : tesk::cfgPageEnvironment().Link(), WriteRequest(nodeTime), reply, length);
}

base::Result CNESClock::ReadClock(std::uint64_t& nodeTime) {
    std::vector<BYTE> reply;
    int length = 0;
    const base::Result r =
        Send(m_link ? m_link : tesk::cfgPageEnvironment().Link(), ReadRequest(), reply, length);
    if (r != base::kOk) return r;
    return ParseReadReply(reply.data(), length, nodeTime) ? r : ovra::kBadAnswer;
}
