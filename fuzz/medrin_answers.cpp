// The diagnostic wizard's readers of node answers: the fault history's raw answer and pages, the
// HDLC counter reading, and the identification and site fields written into the test report,
// which must stay well-formed XML whatever the node answers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FaultHistoryReader.h"
#include "HardwareModel.h"
#include "HdlcCounter.h"
#include "IdentReader.h"
#include "NodeClient.h"
#include "SiteInfo.h"
#include "TaskException.h"
#include "base/FakeClock.h"
#include "xml/XmlStyle.h"

namespace {

// Answers command after command from the input: a length byte, then that many bytes; the length
// 0xFF is a failed command. Once the input is used up every command is refused ("?").
struct Answers {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;

    std::string next() {
        if (at >= size) return "?";
        std::size_t n = data[at++];
        if (n == 0xFF) throw medrin::CTaskException("no answer");
        if (n > size - at) n = size - at;
        std::string out(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return out;
    }
};
Answers g_answers;

class Client final : public medrin::NodeClient {
public:
    void Open(const std::string&) override { m_open = true; }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    std::string SendCommand(int, int, const std::string&) override { return g_answers.next(); }

private:
    bool m_open = false;
};

void checkReport(const medrin::CTestCase& test) {
    if (!xmlx::isWellFormed(test.GetResultXml())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static base::FakeClock clock(true);  // retries pause on the process clock
    static base::ScopedClock scope(clock);
    static bool once = [] {
        medrin::SetNodeClientFactory([] { return std::make_unique<Client>(); });
        return true;
    }();
    (void)once;
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    ++data;
    --size;

    const std::string raw(reinterpret_cast<const char*>(data), size);
    std::string payload;
    const int status = medrin::CFaultHistoryReader::ParseRawAnswer(raw, payload);
    if (status == 0 && payload.size() > raw.size()) __builtin_trap();
    try {
        medrin::CHdlcCounter::ParseReading(raw);
    } catch (const medrin::CTaskException&) {
    }

    g_answers = Answers{data, size, 0};
    switch (mode & 3) {
        case 0: {
            Client client;
            medrin::CFaultHistoryReader reader;
            reader.SetClient(&client);
            reader.SetHop((mode >> 2) & 3);
            try {
                reader.ReadUnits();
                reader.CollectHistory(2);
                reader.CollectHistory(1);
                for (const medrin::FaultRecord& r : reader.GetRecords())
                    if (r.timeStamp > reader.GetNewestTimeStamp()) __builtin_trap();
                reader.ResetHistory(mode >> 4);
            } catch (const medrin::CTaskException&) {
            }
            break;
        }
        default: {
            medrin::CHardwareModel model;
            model.SetWaypoint("fuzz");
            auto unit = std::make_unique<medrin::CFe>(3, "ZentriVantor", "OU1A");
            unit->SetPresent(true);
            model.AddFe(std::move(unit));
            if ((mode & 3) == 1) {
                medrin::CVantorSoftwareIdentReader reader(&model);
                reader.SetSlotName("OU1A");
                reader.Execute(nullptr);
                checkReport(reader);
            } else if ((mode & 3) == 2) {
                medrin::CVantorProductIdentReader reader(&model);
                reader.SetSlotName("OU1A");
                reader.Execute(nullptr);
                checkReport(reader);
            } else {
                medrin::CSiteInfo site(&model);
                site.Execute(nullptr);
                checkReport(site);
            }
            break;
        }
    }
    return 0;
}
