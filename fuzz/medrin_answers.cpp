// The diagnostic wizard's readers of node answers: the fault history's raw answer and pages, the
// HDLC counter reading, the identification and site fields written into the test report, which
// must stay well-formed XML whatever the node answers, and a Tarvex bus's readings (bus status,
// counters, lock-lost count, bit error rate, voltages) in the non-intrusive test and the
// pre-analysis of both families.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FaultHistoryReader.h"
#include "HardwareModel.h"
#include "HdlcCounter.h"
#include "IdentReader.h"
#include "NodeClient.h"
#include "NodeStrategies.h"
#include "SiteInfo.h"
#include "TaskException.h"
#include "TvPreAnalysis.h"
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

void addUnit(medrin::CHardwareModel& model, int fe, const char* type, const char* slot, const char* product,
             const char* version, const char* hop = "") {
    auto unit = std::make_unique<medrin::CFe>(fe, type, slot, hop);
    unit->SetPresent(true);
    unit->SetSoftwareId("", "", "", product, version);
    model.AddFe(std::move(unit));
}

// A bus of either family: an indoor unit (or a second-family module) and its outdoor unit, both
// with software that has the counters.
std::unique_ptr<medrin::CHardwareModel> busModel(bool second, std::string& ou) {
    std::unique_ptr<medrin::CHardwareModel> model;
    if (second) {
        model = std::make_unique<medrin::CVamoHardwareModel>();
        addUnit(*model, 5, "Hurn VAMO", "SLOT1", medrin::kVamoSoftwareCode, "D2", "1");
        addUnit(*model, 6, "PolviVantor", "SLOT1-VAMO:OU2", medrin::swproduct::kE, "G0", "12");
        ou = "SLOT1-VAMO:OU2";
        model->AddRadio(ou, true, true, 5);
    } else {
        model = std::make_unique<medrin::CHardwareModel>();
        model->SetProtectionMode(1, 0, 0);
        addUnit(*model, 1, "ORVU 19", "IUA", medrin::swproduct::kA, "B4");
        addUnit(*model, 2, "TV", "SLOT3A", "", "");
        addUnit(*model, 3, "ZentriVantor", "OU1A", medrin::swproduct::kD, "E9");
        ou = "OU1A";
    }
    model->SetWaypoint("fuzz");
    return model;
}

// The bus's readings over two cycles: whatever the node answers, a verdict stands only on what was read.
void busReadings(bool second) {
    std::string ou;
    const auto model = busModel(second, ou);
    medrin::CTarvex bus(ou, second ? 2 : 0, model.get(), second);
    bus.ReadInitialCounters();
    for (int cycle = 0; cycle < 2; ++cycle) {
        bool error = false, fault = false;
        std::string reason;
        const bool read = bus.CheckCable(error, &reason);
        if (!read && error) __builtin_trap();
        bus.CheckSignalQuality(fault, &reason);
    }
    int link = 0;
    bus.IsInterfaceUp(&link);
}

void preAnalysis(bool second) {
    std::string ou;
    const auto model = busModel(second, ou);
    if (second) {
        medrin::CVamoTvPreAnalysis analysis(model.get(), ou);
        analysis.Execute(nullptr);
        checkReport(analysis);
    } else {
        medrin::CVantorTvPreAnalysis analysis(model.get(), ou);
        analysis.Execute(nullptr);
        checkReport(analysis);
    }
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
    switch (mode & 7) {
        case 4:
        case 5:
        case 6:
        case 7:
            // Building the second family's model reads the module's mode: a failed read ends it there.
            try {
                if (mode & 2)
                    preAnalysis(mode & 1);
                else
                    busReadings(mode & 1);
            } catch (const medrin::CTaskException&) {
            }
            break;
        case 0: {
            Client client;
            medrin::CFaultHistoryReader reader;
            reader.SetClient(&client);
            reader.SetHop((mode >> 3) & 3);
            try {
                reader.ReadUnits();
                reader.CollectHistory(2);
                // A pass that failed keeps what it read but not its newest time: the next asks again.
                if (reader.CollectHistory(1) == 0)
                    for (const medrin::FaultRecord& r : reader.GetRecords())
                        if (r.timeStamp > reader.GetNewestTimeStamp()) __builtin_trap();
                reader.ResetHistory(mode >> 5);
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
