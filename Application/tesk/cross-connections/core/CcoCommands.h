// The node's cross-connection commands ("k:14,6,1,..." and "k:14,6,7,..."): their binary requests,
// the answer rules and the 75-byte connection record.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cross-connections/core/CcoModel.h"

class COvraCore;

using CcoBytes = std::vector<std::uint8_t>;

// A command with a binary payload: text, 0x00, '1', big-endian payload length, payload, CR.
CcoBytes BuildNodeBinaryRequest(const std::string& command, const std::uint8_t* payload, std::size_t length);
// A command without payload: text and CR.
CcoBytes BuildPlainRequest(const std::string& command);

constexpr std::size_t kCcoRecordSize = 75;
using CcoConnectionRecord = std::array<std::uint8_t, kCcoRecordSize>;
CcoConnectionRecord MakeConnectionRecord(BYTE bankId, const CCCConnection& c);
// The end points and the name of a record; CCO_E_SHORT_ANSWER when fewer than 75 bytes came.
long ReadConnectionRecord(const std::uint8_t* data, std::size_t length, CCCConnection& c);

// The node link as the commands use it. Send takes the whole request (its closing CR included).
class CcoLink {
public:
    virtual ~CcoLink() = default;
    // Negative: the link failed. Otherwise the node's answer status; *answerLength in: capacity,
    // out: bytes received.
    virtual long Send(int unit, const std::uint8_t* request, int length, std::uint8_t* answer, int* answerLength,
                      int dataFlag) = 0;
    virtual long Reopen() = 0;
};

// The link of the moment; null when there is none. Asked at the start of every command.
class CcoLinkSource {
public:
    virtual ~CcoLinkSource() = default;
    virtual CcoLink* AcquireLink() = 0;
    virtual void ReleaseLink() {}
};

// A CcoLink over the program's node link; the link frames the command, so the CR stays off.
class COvraCcoLink : public CcoLink {
public:
    explicit COvraCcoLink(COvraCore* link = nullptr) : m_link(link) {}
    void SetCore(COvraCore* link) { m_link = link; }
    COvraCore* GetCore() const { return m_link; }
    long Send(int unit, const std::uint8_t* request, int length, std::uint8_t* answer, int* answerLength,
              int dataFlag) override;
    long Reopen() override;

private:
    COvraCore* m_link;
};

class CCCODravoFenkCommand {
public:
    static constexpr int kAnswerCapacity = 4095;

    virtual ~CCCODravoFenkCommand() = default;
    void SetLinkSource(CcoLinkSource* source) { m_source = source; }
    void SetUnit(BYTE unit) { m_unit = unit; }
    BYTE GetUnit() const { return m_unit; }

    // The answer rules; data receives the data bytes.
    static long ParseReply(const std::uint8_t* answer, std::size_t length, CcoBytes& data);

    long QueryActiveBank(BYTE& id);
    long QueryBankIds(std::vector<BYTE>& ids);
    long ActivateBank(BYTE id);
    long DeleteBank(BYTE id);
    long CopyBank(BYTE source, BYTE target);
    long WriteBank(BYTE id, const CCCConnection* list, int count);
    long AddConnections(BYTE id, const CCCConnection* list, int count);
    long QueryBankStatus(BYTE id, std::uint16_t& status);
    long QueryBankName(BYTE id, std::string& name);
    long WriteBankName(BYTE id, const std::string& name);
    long QueryConnectionIds(BYTE id, std::vector<std::array<BYTE, 4>>& ids);
    long QueryConnection(BYTE id, const std::array<BYTE, 4>& connectionId, CCCConnection& c);
    long VerifyConnection(const CcoConnectionRecord& record, BYTE id);
    // Opens the link again after it broke.
    long Reopen();
    // The node's answer to the last command it refused ("#", or with whatever code followed), empty
    // after any other end.
    const std::string& LastRefusal() const { return m_refusal; }

private:
    void NoteAnswer(const std::uint8_t* answer, int length);
    // Sends one request; data-flag-1 answers are parsed into data.
    long Run(const CcoBytes& request, int dataFlag, CcoBytes* data);
    long Exchange(CcoLink& link, const CcoBytes& request, int dataFlag, CcoBytes* data);
    static long MapStatus(long status);

    CcoLinkSource* m_source = nullptr;
    BYTE m_unit = 0;
    std::string m_refusal;
};
