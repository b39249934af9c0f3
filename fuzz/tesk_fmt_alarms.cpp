// The fault core's outside input: reply frames, 12-byte alarm records and unit status bytes, and
// the current-alarm, history, fault-status and troubleshooting reads with the node's answers
// taken from the input (far ends switched on and selected, so their reads run too).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "alarms-performance/core/FmtCore.h"
#include "support/FuzzNode.h"

namespace {

// Gives the fault core the World's model and link. The core takes it by reference, so it is
// declared before the core and outlives it.
class Env final : public FmtCoreEnv {
public:
    explicit Env(fuzznode::World& w) : m_world(w), m_link(&w.link()) {}
    CQel* Model() override { return &m_world.root(); }
    FmtLink* Link() override { return &m_link; }
    COvraCore* OvraLink() override { return &m_world.link(); }
    FmtTimers* Timers() override { return nullptr; }

private:
    fuzznode::World& m_world;
    COvraFmtLink m_link;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Bit 0 picks the profile, bits 1-2 the read and bits 3-7 the sort argument. For example 0x0D
    // gives far_types, the fault-status read (6 & 3 = 2) and sort argument 1.
    const std::uint8_t mode = data[0];
    ++data;
    --size;

    // The pure decoders on the raw bytes.
    FmtBytes payload;
    const base::Result r = CFMTDravoFenkCommand::ParseReply(data, static_cast<int>(size), payload);
    // A payload is cut out of the reply, so it can't be longer than the reply itself.
    if (base::succeeded(r) && payload.size() > size) __builtin_trap();
    // Only whole records are decoded: with 12-byte records, 30 bytes give records at 0 and 12, and
    // the last 6 are left out.
    for (std::size_t k = 0; k + kFmtRecordSize <= size; k += kFmtRecordSize) {
        const FmtAlarmRecord a = DecodeAlarmRecord(data + k);
        if (a.subBlock != data[k]) __builtin_trap();
    }
    for (std::size_t k = 0; k < size; ++k) {
        const int s = CFMTCore::DecodeStatusByte(data[k]);
        if (s != 0 && s != 1 && s != 3) __builtin_trap();
    }

    static const char* const profiles[] = {"pelta_units", "far_types"};
    fuzznode::World& w = fuzznode::World::get(profiles[mode & 1]);
    Env env(w);
    // The core is new for each input while the model behind it is shared, so alarm lists start
    // afresh but the model doesn't.
    CFMTCore core(env);
    w.run(data, size, [&](CQelProgressInfo&) {
        core.Init();
        for (int i = 0; i < CFMTCore::kFarEnds; ++i) core.SetFarEndSelected(i, 1);
        switch ((mode >> 1) & 3) {
            case 0:
                core.ReadCurrentAlarms();
                break;
            case 1:
                core.ReadAlarmHistory();
                break;
            case 2:
                core.ReadFaultStatus();
                break;
            default:
                // Both lists are filled in one run here, so the row checks below get current and
                // history alarms together.
                core.ReadAlarmHistory();
                core.ReadCurrentAlarms();
                break;
        }
        if (core.GetUnitCount() > CFMTCore::kMaxUnits) __builtin_trap();
        std::vector<CFMTAlarmObjUI> current, history;
        for (std::size_t i = 0; i < core.GetCurrentAlarmCount(); ++i) {
            CFMTAlarmObjUI row;
            if (core.GetCurrentAlarm(row, i) != base::kOk) __builtin_trap();
            // Only the first two rows ask for this text, which takes further answers from the same
            // script. The row is stored afterwards, so it keeps whatever the call wrote into it.
            if (i < 2) core.ReadTroubleshootingText(&row);
            current.push_back(row);
        }
        for (std::size_t i = 0; i < core.GetHistoryAlarmCount(); ++i) {
            CFMTAlarmObjUI row;
            if (core.GetHistoryAlarm(row, i) != base::kOk) __builtin_trap();
            history.push_back(row);
        }
        // The windows' rows of what was read: texts, order, merge, printout, export and log.
        std::vector<CFMTAlarmObjUI> shown;
        fmt::MergeCurrentAlarms(shown, current);
        // Merging the same list a second time must add nothing: three current alarms give three
        // shown rows after both calls.
        fmt::MergeCurrentAlarms(shown, current);
        if (shown.size() != current.size()) __builtin_trap();
        // The pairs hold pointers, so the texts set in the loop land in the lists themselves and
        // are there for the sort and the output.
        for (auto [rows, kind] :
             {std::pair{&shown, fmt::RowKind::Current}, std::pair{&history, fmt::RowKind::History}}) {
            for (CFMTAlarmObjUI& row : *rows) {
                fmt::SetSeverityTexts(row, kind);
                fmt::SeverityRank(row);
                fmt::PrintedSeverity(row, kind);
                fmt::FormatNodeTime(row.time);
                fmt::AlarmHelpTopic("/opt/x", row.unitName, row.faultCode);
            }
            // The order must have one entry per row. The form, the export and the log all use it
            // with these rows, so the rows mustn't be added to or removed after this point.
            const std::vector<int> order = fmt::SortRows(*rows, mode >> 3);
            if (order.size() != rows->size()) __builtin_trap();
            fmt::CFMTPf form;
            form.SetOrder(order);
            form.Build(kind, rows);
            fmt::ExportText("csv", {"a", "b"}, *rows, order, kind);
            fmt::LogBlock("now", *rows, order);
        }
    });
    return 0;
}
