// Node answers to the cross-connection commands: the answer rules and every query's decoding.
#include <cstdint>
#include <string>

#include "cross-connections/core/CcoCommands.h"

namespace {

// Both the link and its source: AcquireLink hands out the object itself, so it must outlive the
// command that uses it.
class FuzzLink : public CcoLink, public CcoLinkSource {
public:
    FuzzLink(const std::uint8_t* d, std::size_t n) : m_data(d), m_size(n) {}
    // On entry answerLength is the room in the caller's buffer, on return the bytes copied: 10
    // input bytes into room for 4 give 4. Each command gets the input from its start again,
    // whatever was sent.
    long Send(int, const std::uint8_t*, int, std::uint8_t* answer, int* answerLength, int) override {
        const std::size_t n = m_size < static_cast<std::size_t>(*answerLength) ? m_size : static_cast<std::size_t>(*answerLength);
        for (std::size_t i = 0; i < n; ++i) answer[i] = m_data[i];
        *answerLength = static_cast<int>(n);
        return 0;
    }
    long Reopen() override { return -1; }
    CcoLink* AcquireLink() override { return this; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CcoBytes out;
    CCCODravoFenkCommand::ParseReply(data, size, out);
    FuzzLink link(data, size);
    CCCODravoFenkCommand cmd;
    cmd.SetLinkSource(&link);
    BYTE id = 0;
    // Results are ignored from here on, so a query that refuses the bytes doesn't keep the later
    // ones from running.
    cmd.QueryActiveBank(id);
    std::vector<BYTE> ids;
    cmd.QueryBankIds(ids);
    std::uint16_t status = 0;
    cmd.QueryBankStatus(0, status);
    std::string name;
    cmd.QueryBankName(0, name);
    std::vector<std::array<BYTE, 4>> connectionIds;
    cmd.QueryConnectionIds(0, connectionIds);
    CCCConnection c;
    cmd.QueryConnection(0, {1, 2, 3, 4}, c);
    // These two fields are fixed; the rest of the connection stays as the query above left it.
    c.startKind = 16;
    c.startValue = 17;
    cmd.AddConnections(0, &c, 1);
    return 0;
}
