// The node's fault-management commands: formatting, sending through the node link, and the reply
// and alarm-record layouts.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Result.h"

class COvraCore;

using FmtBytes = std::vector<std::uint8_t>;

// The node link as the fault commands use it. The link serialises callers itself.
class FmtLink {
public:
    virtual ~FmtLink() = default;
    // Negative: the exchange failed. Otherwise the node's status; *replyLength in: capacity, out:
    // bytes received.
    virtual base::Result SendMenuCommand(int unit, const std::uint8_t* command, int length, std::uint8_t* reply,
                                         int* replyLength, int option) = 0;
    virtual base::Result SendDatalinkCmd(int address, const std::uint8_t* command, int length,
                                         std::uint8_t* reply, int* replyLength) = 0;
};

// Over the program's link; the link frames the command itself, so a closing CR stays off the wire.
class COvraFmtLink : public FmtLink {
public:
    explicit COvraFmtLink(COvraCore* link) : m_link(link) {}
    base::Result SendMenuCommand(int unit, const std::uint8_t* command, int length, std::uint8_t* reply,
                                 int* replyLength, int option) override;
    base::Result SendDatalinkCmd(int address, const std::uint8_t* command, int length, std::uint8_t* reply,
                                 int* replyLength) override;

private:
    COvraCore* m_link;
};

// One 12-byte alarm record: sub-block, flags, fault code (BE 16), node time ms (BE 64).
constexpr std::size_t kFmtRecordSize = 12;
struct FmtAlarmRecord {
    std::uint8_t subBlock = 0;
    std::uint8_t flags = 0;
    std::uint16_t faultCode = 0;
    std::uint64_t time = 0;
};
FmtAlarmRecord DecodeAlarmRecord(const std::uint8_t* bytes);

class CFMTDravoFenkCommand {
public:
    static constexpr int kReplyCapacity = 4095;
    static constexpr int kMaxStatusBytes = 50;

    virtual ~CFMTDravoFenkCommand() = default;

    // Where the link of the moment comes from; null: none.
    void SetLinkSource(std::function<FmtLink*()> source) { m_source = std::move(source); }

    // The reply rules; payload gets the data bytes of a data frame.
    static base::Result ParseReply(const std::uint8_t* reply, int length, FmtBytes& payload);
    static base::Result CheckArgs(long unit, long subBlock, long faultCode);

    base::Result ReadCurrentAlarms(int unit, FmtBytes& out);
    base::Result ReadFarCurrentAlarms(int hop, int unit, FmtBytes& out);
    base::Result ReadHistoryPage(int unit, FmtBytes& out, int first, int count, std::uint64_t since);
    base::Result ReadFaultCodeText(int unit, int subBlock, long faultCode, std::string& text);
    base::Result ReadFarFaultCodeText(int hop, int unit, int subBlock, long faultCode, std::string& text);
    base::Result ReadTroubleshootingText(int unit, long faultCode, int subBlock, std::string& text);
    base::Result ReadFarTroubleshootingText(int hop, int unit, long faultCode, int subBlock, std::string& text);
    base::Result ReadNodeTime(std::uint64_t& time);
    base::Result ReadFarEndStatus(FmtBytes& status, int hop);
    // Whether the near node's far-end manager has the hop up (a managed tarvex 0 to 3); the read's failure.
    base::Result ReadHopUp(int hop, bool& up);
    base::Result ReadUnitStatus(FmtBytes& status);

private:
    FmtLink* AttachCore();
    // Sends text plus CR; reply/replyLength as received.
    base::Result Send(int unit, const std::string& text, int option, FmtBytes& reply);
    base::Result SendParsed(int unit, const std::string& text, FmtBytes& payload);
    base::Result SendText(int unit, const std::string& text, std::string& out);

    std::function<FmtLink*()> m_source;
};
