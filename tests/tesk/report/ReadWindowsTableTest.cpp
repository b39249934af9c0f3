// Every window that reads the node when it opens and then shows, prints, exports or logs what it
// read, against a node that refuses each distinct command of that opening in turn, and one that falls
// silent after some of them. One row per window. The rule: a refusal either costs nothing (the window
// ends as it does on the answering node), or what was not read carries the window's not-read mark in
// what it shows, prints, exports and logs, no verdict says all is well, and the user is told. The
// mark stands on each line that changed. An output equal to the answering node's passes only where
// the refused read gives it nothing: where moving the node's stored answer moves a line, that line
// may not stand unchanged after the refusal. The calendar stands still, so the node's times (an
// alarm's, a reading's) are judged like its other values. The node's state, its far nodes' too,
// changes in none of this. Windows of other families and of far hops have rows of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <utility>

#include "CfgItems/CfgObject.h"
#include "NodeModel/NeQuery.h"
#include "NodeModel/Qel.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/PmCheckedTree.h"
#include "alarms-performance/PmCounterWindows.h"
#include "alarms-performance/PmMeasWindows.h"
#include "alarms-performance/PmRxLevelDlg.h"
#include "alarms-performance/PmShellCore.h"
#include "alarms-performance/PmStatSelectDlg.h"
#include "alarms-performance/PmStatWindow.h"
#include "commissioning/CmrSheet.h"
#include "cross-connections/AuxPagesCommon.h"
#include "cross-connections/CcoInstall.h"
#include "cross-connections/CcoWindow.h"
#include "cross-connections/core/CcoCore.h"
#include "cross-connections/core/CcoStorageBlock.h"
#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/InternalTests.h"
#include "maintenance-tests/LoopbackView.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/MeasureWindow.h"
#include "maintenance-tests/TestWindowFrame.h"
#include "commissioning/CwzSheet.h"
#include "diagnostics/DiagnosticWizard.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
#include "maintenance-tests/core/TstModel.h"
#include "units/RadioStatusIF.h"
#include "medrin_ui/WizardDriver.h"
#include "node-settings/SelectObjDlg.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/pm_store.h"
#include "nodesim/src/handlers/sw_banks.h"
#include "report/RpvCore.h"
#include "report/RpvView.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/ShellStrings.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/ReportLevelDlg.h"
#include "shell/ops/NodeOps.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "software/SwmWindow.h"
#include "tftp/Channel.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/NotReadTable.h"
#include "tesk/TestWindowControls.h"
#include "ui/Print.h"

namespace {

namespace fs = std::filesystem;

std::string rwFileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string rwTreeText(const QTreeWidget* tree) {
    std::string out;
    std::function<void(const QTreeWidgetItem*)> walk = [&](const QTreeWidgetItem* i) {
        for (int c = 0; c < i->columnCount(); ++c) out += i->text(c).toStdString() + "\t";
        out += "\n";
        for (int k = 0; k < i->childCount(); ++k) walk(i->child(k));
    };
    for (int k = 0; k < tree->topLevelItemCount(); ++k) walk(tree->topLevelItem(k));
    return out;
}

#if defined(__SANITIZE_THREAD__)
#define VM_TABLE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VM_TABLE_TSAN 1
#endif
#endif

// What a printout puts on paper, as text; empty where pdftotext cannot run.
std::string rwPrintedText(fw::Printout& p, const fs::path& dir) {
#ifdef VM_TABLE_TSAN
    (void)p;
    (void)dir;
    return {};
#else
    const fs::path pdf = dir / "print.pdf";
    fs::remove(pdf);
    if (fw::printToPdf(p, pdf.string()) < 1) return "(printing failed)";
    QProcess run;
    run.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf.string()),
                                            QStringLiteral("-")});
    if (!run.waitForFinished(60000)) return {};
    return run.readAllStandardOutput().toStdString();
#endif
}

// The lines of one text missing in the other, each marked - (only in a) or + (only in b).
std::string rwDiff(const std::string& a, const std::string& b) {
    auto lines = [](const std::string& t) {
        std::multiset<std::string> out;
        std::stringstream s(t);
        for (std::string l; std::getline(s, l);) out.insert(l);
        return out;
    };
    const auto la = lines(a), lb = lines(b);
    std::vector<std::string> gone, added;
    std::set_difference(la.begin(), la.end(), lb.begin(), lb.end(), std::back_inserter(gone));
    std::set_difference(lb.begin(), lb.end(), la.begin(), la.end(), std::back_inserter(added));
    std::string out;
    for (const auto& l : added) out += "+ " + l + "\n";
    for (const auto& l : gone)
        if (l.find_first_not_of(" *-") != std::string::npos) out += "- " + l + "\n";
    return out.size() > 3000 ? out.substr(0, 3000) + "...\n" : out;
}

// The text with its line breaks as blanks: a window that wraps its text may break a mark. Each run
// of white space becomes one blank.
std::string rwFlat(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool blank = false;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    if (blank) out += ' ';
    return out;
}

// The values of one line of output, each without its blanks: the columns of a list's row (tabs), of
// an exported row ("a","b",c) or of a printed row (two blanks or more apart). Empty fields hold their
// place; a line of prose or "name: value" is one value.
std::vector<std::string> rwFields(const std::string& line) {
    static const std::regex columns(R"( {2,})");
    const auto trim = [](const std::string& f) {
        const std::size_t b = f.find_first_not_of(" \r"), e = f.find_last_not_of(" \r");
        return b == std::string::npos ? std::string() : f.substr(b, e - b + 1);
    };
    std::vector<std::string> out;
    const std::string t = trim(line);
    if (line.find('\t') != std::string::npos) {
        std::stringstream s(line);
        for (std::string f; std::getline(s, f, '\t');) out.push_back(trim(f));
    } else if (!t.empty() && t[0] == '"') {
        std::string f;
        bool quoted = false;
        for (const char c : t) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) out.push_back(trim(std::exchange(f, {})));
            else f += c;
        }
        out.push_back(trim(f));
    } else {
        std::sregex_token_iterator it(t.begin(), t.end(), columns, -1), end;
        for (; it != end; ++it) out.push_back(trim(*it));
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::size_t rwValueCount(const std::vector<std::string>& fields) {
    return static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), [](const std::string& f) { return !f.empty(); }));
}

std::vector<std::string> rwLines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

// For each line of a, the line of b it stands for, or -1: the equal lines the two share in order,
// and in a run of changed lines the changed line of b with as many fields, the same first one (the
// row's name) and most of the others equal.
std::vector<int> rwPartners(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> fa, fb;
    for (const auto& l : a) fa.push_back(rwFlat(l));
    for (const auto& l : b) fb.push_back(rwFlat(l));
    std::map<std::size_t, std::vector<std::string>> fieldsB;
    const auto fieldsOfB = [&](std::size_t j) -> const std::vector<std::string>& {
        auto it = fieldsB.find(j);
        return it != fieldsB.end() ? it->second : fieldsB.emplace(j, rwFields(b[j])).first->second;
    };
    const std::size_t n = a.size(), m = b.size();
    std::vector<int> out(n, -1);
    std::size_t head = 0, tail = 0;
    while (head < n && head < m && fa[head] == fb[head]) out[head] = static_cast<int>(head), ++head;
    while (tail < n - head && tail < m - head && fa[n - 1 - tail] == fb[m - 1 - tail])
        out[n - 1 - tail] = static_cast<int>(m - 1 - tail), ++tail;
    // The longest run of equal lines in order between the two, on what is left between head and tail.
    const std::size_t rn = n - head - tail, rm = m - head - tail;
    std::vector<std::uint32_t> len((rn + 1) * (rm + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return len[i * (rm + 1) + j]; };
    for (std::size_t i = rn; i-- > 0;)
        for (std::size_t j = rm; j-- > 0;)
            at(i, j) = fa[head + i] == fb[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<std::size_t> gapA, gapB;
    const auto pairGap = [&] {
        std::set<std::size_t> used;
        for (std::size_t i : gapA) {
            const auto fi = rwFields(a[i]);
            if (rwValueCount(fi) < 2) continue;
            std::size_t best = 0, bestAt = 0;
            for (std::size_t j : gapB) {
                if (used.count(j)) continue;
                const auto& fj = fieldsOfB(j);
                if (fj.size() != fi.size() || fj[0] != fi[0]) continue;
                std::size_t same = 0;
                for (std::size_t k = 0; k < fi.size(); ++k) same += !fi[k].empty() && fi[k] == fj[k];
                if (same > best) best = same, bestAt = j;
            }
            if (best > 0) {
                used.insert(bestAt);
                out[i] = static_cast<int>(bestAt);
            }
        }
        gapA.clear();
        gapB.clear();
    };
    std::size_t i = 0, j = 0;
    while (i < rn || j < rm) {
        if (i < rn && j < rm && fa[head + i] == fb[head + j]) {
            pairGap();
            out[head + i] = static_cast<int>(head + j);
            ++i, ++j;
        } else if (j < rm && (i == rn || at(i, j + 1) >= at(i + 1, j))) {
            gapB.push_back(head + j++);
        } else {
            gapA.push_back(head + i++);
        }
    }
    pairGap();
    return out;
}

// One part of a window's output (what it shows, prints, exports, logs or saves), named.
std::string rwPart(const char* name, const std::string& text) {
    return "\x1e" + std::string(name) + "\n" + text;
}

std::map<std::string, std::string> rwParts(const std::string& output) {
    std::map<std::string, std::string> out;
    std::size_t at = output.find('\x1e');
    while (at != std::string::npos) {
        const std::size_t next = output.find('\x1e', at + 1);
        const std::string part = output.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        const std::size_t nl = part.find('\n');
        out[part.substr(0, nl)] = nl == std::string::npos ? "" : part.substr(nl + 1);
        at = next;
    }
    return out;
}

class ReadWindows;

// A command's kind: its text with the numbers masked, save the command's own number and, for a far
// node's command, the hop and unit it goes to.
std::string rwKind(const std::string& command) {
    static const std::regex far(R"(^k:20,1,\d+,\d+,)");
    static const std::regex head(R"(^[a-z]+:\d+)");
    static const std::regex number(R"(\d+)");
    std::smatch m;
    if (std::regex_search(command, m, far)) return m.str() + rwKind(command.substr(m.length()));
    std::size_t keep = std::regex_search(command, m, head) ? static_cast<std::size_t>(m.length()) : 0;
    return command.substr(0, keep) + std::regex_replace(command.substr(keep), number, "#");
}

// The first distinct command of each kind.
std::vector<std::string> rwOneOfEachKind(const std::vector<std::string>& distinct) {
    std::vector<std::string> out;
    std::set<std::string> kinds;
    for (const std::string& c : distinct)
        if (kinds.insert(rwKind(c)).second) out.push_back(c);
    return out;
}

// A stored answer moved to another: its last number one up, or a letter more.
std::string rwMovedValue(const std::string& value) {
    const std::size_t end = value.find_last_of("0123456789");
    if (end == std::string::npos) return value + "X";
    std::string out = value;
    for (std::size_t i = end + 1; i-- > 0;) {
        if (out[i] < '0' || out[i] > '9') return out.insert(i + 1, "1");
        if (out[i] != '9') {
            ++out[i];
            return out;
        }
        out[i] = '0';
    }
    return "1" + out;
}

// The simulated node's own bookkeeping of what it was asked, not a state the program set.
bool rwCountedByReads(const std::string& key) {
    const std::size_t at = key.find('/', key.find('/') + 1);
    const std::string k = key.substr(at + 1);
    for (const char* counted : {"sim:normal", "sim:seeded", "sim:cb:log"})
        if (k.rfind(counted, 0) == 0) return true;
    return false;
}

// The read of what the node or a unit is (its family, its type): moved, it names another equipment,
// not another value of the same one.
bool rwIdentity(const std::string& command) {
    static const std::regex identity(R"(^(k:20,1,\d+,\d+,)?[mk]:4,1$)");
    return std::regex_match(command, identity);
}

struct ReadRow {
    const char* name;
    // Before the first opening: what the node holds and the window is set to show.
    std::function<void(ReadWindows&)> prepare;
    // Opens the window, which reads the node; false when it did not open.
    std::function<bool(ReadWindows&)> open;
    // What the window shows, prints, exports and logs, as text.
    std::function<std::string(ReadWindows&)> output;
    std::function<void(ReadWindows&)> close;
    // Says all is well: never after a read that failed.
    std::vector<std::string> verdicts = {};
    // Above this many distinct commands the window reads like items: one command of each kind is
    // refused (0: every distinct command).
    std::size_t likeItems = 0;
    // Faults found and left: commands starting with the first are not refused; the second says why.
    std::vector<std::pair<std::string, std::string>> left = {};
    // A fault found on the silent node and left: why.
    const char* silentLeft = nullptr;
    // The window's own words for what it could not read, besides the common marks.
    std::vector<std::string> marks = {};
    // Commands the verdicts do not rest on (a read for another part of the output): refused, what
    // was not read is still marked and said, but a verdict on the rest may stand.
    std::vector<std::string> verdictApart = {};
    // Refused besides one of each kind: the distinct commands starting with these.
    std::vector<std::string> alsoRefused = {};
    // The simulated node the window opens on.
    const char* profile = "demo";
    // The window keeps what it read of the equipment in the model for its next opening: after a run
    // on a moved frame (the equipment structure), the model is built again on the answering node.
    bool keepsModel = false;
    // Faults found and left that show only on the moved node: commands starting with the first are
    // refused on the node as it is; the second says why.
    std::vector<std::pair<std::string, std::string>> movedLeft = {};
};

void PrintTo(const ReadRow* r, std::ostream* os) {
    *os << r->name;
}

// A window that opened on nothing: it shows, prints and saves no value.
const char* const kRwNothing = "(nothing shown)\n";

const char* const kRwNotReadMarks[] = {"Not read", "not read", "Not readable", "read failed"};

class ReadWindows : public tesktest::ConnectFlow, public ::testing::WithParamInterface<const ReadRow*> {
public:
    ReadWindows() : ConnectFlow(GetParam()->profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installFrameTools();
        tesk::installAlarmWindows();
        tesk::installPmMeasWindows();
        tesk::installStatisticsWindow();
        tesk::installReportWindow();
        tesk::installNodeOperations();
        tesk::installCommissioningReport();
        tesk::installCrossConnections();
        tesk::installNodeFileCommands();
        tesk::installMaintenanceTests();
        tesk::installSoftwareWindow();
        dir = fs::temp_directory_path() / ("read-windows-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        alarms = link.node().alarmStore();
        alarms->clearAll();
        alarms->setNodeTime(1700000000000ull);
        alarms->setFaultText(1234, "Loss of frame");
        alarms->setFaultText(55, "High temperature");
        alarms->raise(3, 2, 0x01, 1234);
        alarms->raise(1, 1, 0x04, 55);
        link.node().pmStore();
        // The far nodes' clocks stand still too: their counters then give the same in every opening.
        for (int hop = 1; hop <= 4; ++hop)
            if (sim::SimNode* far = link.node().farNode(hop)) far->alarmStore()->setNodeTime(1700000000000ull);
        // Tables the program starts empty are not empty on this node.
        tesktest::notread::FillTables(link.node());
        ASSERT_TRUE(start());
        ASSERT_TRUE(connection().Connect());
        CRegistryInfo* s = app->GetRegistryInfo();
        s->m_bAlarmLogging = false;
        s->m_bMeasurementLogging = false;
        s->m_bMonitoringOn = false;
        ui.onMessage([this](const fw::MessageRequest& r) { return answer(r); });
    }
    // Notes what the user is told; answers questions Yes.
    int answer(const fw::MessageRequest& r) {
        const unsigned buttons = r.flags & fw::kButtonMask;
        // Questions (log to a file?) tell nothing of a read; one to try again follows a failure.
        if (buttons == fw::kOk || buttons == fw::kRetryCancel) told.push_back(r.text);
        return int(buttons == fw::kYesNo || buttons == fw::kYesNoCancel ? fw::IdYes : fw::IdOk);
    }
    void TearDown() override {
        link.node().clearFaults();
        ConnectFlow::TearDown();
        fs::remove_all(dir);
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    CPMCore& pm() { return *tesk::AppPmCore(); }
    void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    template <class View>
    View* openAlarms(int kind, unsigned title) {
        frame().OpenKind(kind, title);
        CapwDocument* doc = frame().GetDocumentSlot(kind);
        auto* v = doc ? dynamic_cast<View*>(doc->GetFirstView()) : nullptr;
        if (!v) return nullptr;
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            v->Reader().Join();
            QApplication::processEvents();
        }
        return v;
    }
    void closeKind(int kind) {
        if (CapwDocument* doc = frame().GetDocumentSlot(kind)) doc->OnCloseDocument();
        settle();
    }
    std::string title(int kind) {
        CapwDocument* doc = frame().GetDocumentSlot(kind);
        return doc ? doc->GetTitle() + "\n" : "(closed)\n";
    }
    // The PM catalogue with the first `n` distinct items of unit 1 wanted.
    void wantMeasurements(std::size_t n) {
        std::vector<CPMMeasurement> list;
        pm().GetCatalog(CPMCore::kMeasurements, list);
        std::vector<std::uint32_t> ids;
        for (auto& s : list)
            if (s.unit == 1 && (std::find(ids.begin(), ids.end(), s.item.id) != ids.end() || ids.size() < n)) {
                if (std::find(ids.begin(), ids.end(), s.item.id) == ids.end()) ids.push_back(s.item.id);
                s.wantLatest = true;
            }
        pm().SetCatalog(CPMCore::kMeasurements, list);
    }

    // Opens the row's window, its commands since and the files it read ("tftp:<name>"); its output.
    std::string run(const ReadRow& row, std::vector<std::string>* sent = nullptr, bool* opened = nullptr) {
        link.node().clearReceived();
        const bool ok = row.open(*this);
        if (opened) *opened = ok;
        std::string out = ok ? row.output(*this) : std::string(kRwNothing);
        if (sent) {
            *sent = link.node().received();
            for (const std::string& file : link.node().filesRead()) sent->push_back(file);
        }
        row.close(*this);
        return out;
    }
    // The node's whole state, its tables, banks, connections, loops, tests and far nodes too, save
    // what a read may count.
    tesktest::notread::NodeState nodeState() {
        auto all = tesktest::notread::Snapshot(link.node());
        for (auto i = all.begin(); i != all.end();) i = rwCountedByReads(i->first) ? all.erase(i) : std::next(i);
        return all;
    }
    // What the node holds now that it did not hold before, one "key: before -> now" per line.
    // A value that appears where the node held none, under a command the opening sent, is the
    // node keeping the factory answer it gave to that read.
    std::string nodeChanges(const tesktest::notread::NodeState& before, const std::vector<std::string>& sent = {}) {
        auto now = nodeState();
        for (auto i = now.begin(); i != now.end();) {
            const std::string read = i->first.substr(i->first.find('/', i->first.find('/') + 1) + 1);
            const bool kept = !before.count(i->first) && std::any_of(sent.begin(), sent.end(), [&](const std::string& c) {
                return c == read || (c.size() > read.size() && c.compare(c.size() - read.size() - 1, std::string::npos, "," + read) == 0);
            });
            i = kept ? now.erase(i) : std::next(i);
        }
        std::string out;
        const auto line = [&](const std::string& key, const std::string& was, const std::string& is) {
            out += key + ": " + was + " -> " + is + "\n";
        };
        for (const auto& [key, value] : before) {
            const auto at = now.find(key);
            if (at == now.end()) line(key, value, "(none)");
            else if (at->second != value) line(key, value, at->second);
        }
        for (const auto& [key, value] : now)
            if (!before.count(key)) line(key, "(none)", value);
        return out;
    }
    // The node holds what it held. Only a setting a test puts on for its run may stay, where the node
    // refused or missed the clean-up that takes it off: the user is told it may still be on the node,
    // and the next opening on the answering node takes it off.
    void expectNodeKept(const ReadRow& row, const tesktest::notread::NodeState& state, std::size_t toldBefore,
                        const std::vector<std::string>& sent) {
        const std::string changes = nodeChanges(state, sent);
        if (changes.empty()) return;
        const bool said = std::any_of(told.begin() + static_cast<std::ptrdiff_t>(toldBefore), told.end(),
                                      [](const std::string& s) { return s.find("may still be on the node") != std::string::npos; });
        EXPECT_TRUE(said) << "the node changed and the user was not told:\n" << changes;
        if (!said) return;
        link.node().clearFaults();
        std::vector<std::string> again;
        run(row, &again);
        again.insert(again.end(), sent.begin(), sent.end());
        EXPECT_EQ(nodeChanges(state, again), "") << "an opening on the answering node did not take off:\n" << changes;
    }
    // A value of a line that carries the mark itself, or stands inside one of the row's own marks
    // that spans values ("(non-intrusive) Warning").
    static bool markedValue(const ReadRow& row, const std::string& line, const std::string& value) {
        return marked(row, value) || std::any_of(row.marks.begin(), row.marks.end(), [&](const std::string& m) {
                   return m.find(value) != std::string::npos && rwFlat(line).find(m) != std::string::npos;
               });
    }
    static bool marked(const ReadRow& row, const std::string& text) {
        return std::any_of(std::begin(kRwNotReadMarks), std::end(kRwNotReadMarks),
                           [&](const char* m) { return text.find(m) != std::string::npos; }) ||
               std::any_of(row.marks.begin(), row.marks.end(),
                           [&](const std::string& m) { return rwFlat(text).find(m) != std::string::npos; });
    }
    // The lines new in b (against a; blanks and the width of columns aside) that carry no not-read
    // mark. Each run of new lines (a message, a printed entry) carries the mark; a row of a list or of
    // an export carries its own, on each of its values that differs from the row it stands for.
    static std::string unmarkedLines(const ReadRow& row, const std::string& a, const std::string& b) {
        const auto la = rwLines(a), lb = rwLines(b);
        std::set<std::string> old;
        for (const auto& l : la) old.insert(rwFlat(l));
        std::string out, run, runText;
        const auto endRun = [&] {
            if (!marked(row, rwFlat(runText))) out += run;
            run.clear();
            runText.clear();
        };
        std::vector<int> toOld;
        for (std::size_t j = 0; j < lb.size(); ++j) {
            const std::string& l = lb[j];
            const bool blank = l.find_first_not_of(" *-=\t\r") == std::string::npos;
            if (old.count(rwFlat(l)) && !blank) {
                endRun();
                continue;
            }
            runText += l + "\n";
            if (blank) continue;
            const auto fields = rwFields(l);
            const bool listRow = l.find('\t') != std::string::npos ||
                                 (l.find_first_not_of(' ') != std::string::npos && l[l.find_first_not_of(' ')] == '"' &&
                                  rwValueCount(fields) > 1);
            if (!listRow) {
                run += l + "\n";
                continue;
            }
            if (!marked(row, l)) {
                out += l + "\n";
                continue;
            }
            if (toOld.empty()) toOld = rwPartners(lb, la);
            if (toOld[j] < 0) continue;
            const auto was = rwFields(la[static_cast<std::size_t>(toOld[j])]);
            if (was.size() != fields.size()) continue;
            for (std::size_t k = 0; k < fields.size(); ++k)
                if (!fields[k].empty() && fields[k] != was[k] && !markedValue(row, l, fields[k]))
                    out += l + "\n    (\"" + fields[k] + "\" unmarked, read: \"" + was[k] + "\")\n";
        }
        endRun();
        return out;
    }
    // The node's stored answer to a command moved to another value: a near command's at every unit (it
    // is refused at every unit), a far node's only where the unit it names answers from (the far node's
    // other units answer it still); what to put back, empty when the node keeps no answer for it.
    std::vector<std::function<void()>> moveAnswer(const std::string& command) {
        sim::SimNode* node = &link.node();
        std::string key = command;
        std::optional<int> unit;
        static const std::regex far(R"(^k:20,1,(\d+),(\d+),)");
        if (std::smatch m; std::regex_search(command, m, far)) {
            node = link.node().farNode(std::stoi(m.str(1)));
            key = command.substr(m.length());
            unit = std::stoi(m.str(2));
        }
        std::vector<std::function<void()>> back;
        if (!node) return back;
        const auto values = node->allValues();
        // A unit without a value of its own answers the node's.
        if (unit && *unit != 0 && !values.count({*unit, key})) unit = 0;
        for (const auto& [at, value] : values) {
            if (at.second != key || (unit && at.first != *unit)) continue;
            node->setValue(key, rwMovedValue(value), at.first);
            back.push_back([node, key, value = value, fe = at.first] { node->setValue(key, value, fe); });
        }
        return back;
    }
    // Each command of the opening answered by its rule (a fault, or Fault::None: as the node holds it).
    // A rule matches every command its pattern starts, and the newest is tried first: the longer
    // patterns go last, so each command meets its own rule.
    void injectEach(const std::map<std::string, sim::Fault>& rules) {
        std::vector<std::pair<std::string, sim::Fault>> byLength(rules.begin(), rules.end());
        std::stable_sort(byLength.begin(), byLength.end(),
                         [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); });
        for (const auto& [pattern, fault] : byLength) link.node().injectFault(pattern, fault);
    }
    // The rules of a node that answers every value the opening read moved: each text, list and
    // record (a frame whose last byte alone would move, such as the equipment structure, and what the
    // node and its units are, stay).
    std::map<std::string, sim::Fault> movedRules() const {
        std::map<std::string, sim::Fault> rules;
        for (const std::string& c : opening) rules[c] = movingAll.count(c) ? sim::Fault::Moved : sim::Fault::None;
        return rules;
    }
    // Where the refused read's answer feeds the output: each value of the clean output that moves with
    // the answer may not stand unchanged and unmarked after the refusal (a value shown as read that was
    // not). A line of one value is judged whole; in a line of several (a list's row, a printed row) each
    // value that moves is judged on its own, so a mark beside it on the line does not cover it.
    void expectNoStaleValue(const ReadRow& row, const std::string& command, const std::string& clean,
                            const std::string& out) {
        link.node().clearFaults();
        // The moved opening runs on another node: what it leaves there (a bus it powered off on the
        // user's yes) is undone after, so the next opening meets the node of the clean run.
        const auto restore = link.node().valuesRestorer();
        // A frame moves in the node, value by value; a text moves as the node keeps it.
        const bool frame = link.node().answerMovable(command) && !link.node().answerMovable(command, false);
        auto back = frame ? std::vector<std::function<void()>>() : moveAnswer(command);
        if (back.empty()) {
            // An answer the node makes as it is asked (lists, banks, counters): it answers another value.
            if (!link.node().answerMovable(command)) return;
            link.node().injectFault(command, sim::Fault::Moved);
            back.push_back([this] { link.node().clearFaults(); });
            if (row.keepsModel && !link.node().answerMovable(command, false))
                back.push_back([this] {
                    connection().Disconnect();
                    ASSERT_TRUE(connection().Connect()) << "the model was not built again";
                });
        }
        const std::string moved = run(row);
        back.insert(back.begin(), restore);
        for (auto& put : back) put();
        const auto was = rwParts(clean), now = rwParts(out);
        for (const auto& [name, text] : rwParts(moved)) {
            if (!was.count(name) || !now.count(name)) continue;
            const auto a = rwLines(was.at(name)), m = rwLines(text), o = rwLines(now.at(name));
            std::set<std::string> kept, movedLines;
            for (const auto& l : o) kept.insert(rwFlat(l));
            for (const auto& l : m) movedLines.insert(rwFlat(l));
            // Which line stands for which: asked only where a line of several values moved.
            std::vector<int> toMoved, toNow;
            std::string stale;
            for (std::size_t i = 0; i < a.size(); ++i) {
                const std::string& l = a[i];
                if (movedLines.count(rwFlat(l)) || l.find_first_not_of(" *-=\t\r") == std::string::npos) continue;
                const auto fields = rwFields(l);
                if (rwValueCount(fields) > 1 && toMoved.empty()) toMoved = rwPartners(a, m), toNow = rwPartners(a, o);
                const auto movedFields = toMoved.empty() || toMoved[i] < 0 ? std::vector<std::string>()
                                                                           : rwFields(m[static_cast<std::size_t>(toMoved[i])]);
                if (rwValueCount(fields) < 2 || movedFields.size() != fields.size()) {
                    if (kept.count(rwFlat(l)) && !marked(row, l)) stale += l + "\n";
                    continue;
                }
                const auto nowFields = kept.count(rwFlat(l)) ? fields
                                       : toNow[i] < 0       ? std::vector<std::string>()
                                                            : rwFields(o[static_cast<std::size_t>(toNow[i])]);
                if (nowFields.size() != fields.size()) continue;
                for (std::size_t k = 0; k < fields.size(); ++k)
                    if (!fields[k].empty() && movedFields[k] != fields[k] && nowFields[k] == fields[k] &&
                        !markedValue(row, kept.count(rwFlat(l)) ? l : o[static_cast<std::size_t>(toNow[i])], nowFields[k]))
                        stale += l + "\n    (\"" + fields[k] + "\" unmarked)\n";
            }
            EXPECT_EQ(stale, "") << "the " << name << " follows this read, and shows it unchanged, unmarked, when "
                                 << "refused:\n" << rwDiff(was.at(name), text);
        }
    }
    // The rule for one opening on a misbehaving node.
    void expectSound(const ReadRow& row, const std::string& clean, const std::string& out, std::size_t toldBefore,
                     int results, bool judged = true) {
        if (out == clean) return;
        if (out == kRwNothing) {
            EXPECT_TRUE(told.size() > toldBefore || results > 0) << "the window did not open and said nothing";
            return;
        }
        const auto before = rwParts(clean);
        std::string diff;
        for (const auto& part : rwParts(out)) {
            const std::string& name = part.first;
            const std::string& text = part.second;
            const std::string a = before.count(name) ? before.at(name) : "", b = text;
            // A part that says nothing at all (a log that got no entry) states no value.
            if (a == b || b.empty()) continue;
            const std::string d = rwDiff(a, b);
            diff += name + ":\n" + d;
            const std::string unmarked = unmarkedLines(row, a, b);
            EXPECT_EQ(unmarked, "") << "the " << name << " shows lines that do not say what was not read:\n" << d;
        }
        EXPECT_TRUE(told.size() > toldBefore || results > 0) << "the user was not told:\n" << diff;
        if (!judged) return;
        for (const std::string& v : row.verdicts) EXPECT_EQ(out.find(v), std::string::npos) << v << "\n" << diff;
    }

    // The calendar stands still: the program dates every opening alike, so an output may differ from
    // the clean run's only in the node's values and times, which are judged (2031-02-03 04:05:06 UTC,
    // no time the nodes hold).
    base::ScopedStillWallTime wallTime{1927857906};
    fs::path dir;
    std::string captured;    // what a modal window showed before it closed
    std::string statTarget;  // the statistics target the row chose
    std::vector<std::string> opening;  // the distinct commands of the opening on the answering node
    std::set<std::string> movingAll;   // those whose answer moves value by value
    std::shared_ptr<sim::AlarmStore> alarms;
    std::vector<std::string> told;
};

// The alarm log's file, switched on as the window opens.
void rwAlarmLogOn(ReadWindows& t) {
    const fs::path log = t.dir / "alarms.txt";
    fs::remove(log);
    t.app->GetRegistryInfo()->m_bAlarmLogging = true;
    t.ui.answerFile(log.string());
}

const ReadRow kRwCurrentAlarms{
    "CurrentAlarms",
    [](ReadWindows&) {},
    [](ReadWindows& t) {
        rwAlarmLogOn(t);
        return t.openAlarms<CFMTCurrentAlarmsView>(2, 2801) != nullptr;
    },
    [](ReadWindows& t) {
        auto* v = dynamic_cast<CFMTCurrentAlarmsView*>(t.frame().GetViewSlot(2));
        return rwPart("shown", t.title(2) + rwTreeText(v->List())) + rwPart("export", v->ExportBytes("csv")) +
               rwPart("print", rwPrintedText(*v, t.dir)) + rwPart("log", rwFileText(t.dir / "alarms.txt"));
    },
    [](ReadWindows& t) {
        t.closeKind(2);
        t.app->GetRegistryInfo()->m_bAlarmLogging = false;
    },
    {"No alarms"}};

const ReadRow kRwAlarmHistory{
    "AlarmHistory",
    [](ReadWindows&) {},
    [](ReadWindows& t) { return t.openAlarms<CFMTAlarmHistoryView>(3, 2800) != nullptr; },
    [](ReadWindows& t) {
        auto* v = dynamic_cast<CFMTAlarmHistoryView*>(t.frame().GetViewSlot(3));
        return rwPart("shown", t.title(3) + rwTreeText(v->List())) + rwPart("export", v->ExportBytes("csv")) +
               rwPart("print", rwPrintedText(*v, t.dir));
    },
    [](ReadWindows& t) { t.closeKind(3); },
    {"No alarm events"}};

const ReadRow kRwMeasurements{
    "Measurements",
    [](ReadWindows& t) {
        ASSERT_TRUE(tesk::RunPmDatabase(t.pm(), false, nullptr));
    },
    [](ReadWindows& t) {
        // Closing the window forgets its choice.
        t.wantMeasurements(3);
        const fs::path log = t.dir / "measurements.txt";
        fs::remove(log);
        t.app->GetRegistryInfo()->m_bMeasurementLogging = true;
        t.ui.answerFile(log.string());
        t.frame().OpenKind(8, 5516);
        t.settle();
        return t.frame().GetViewSlot(8) != nullptr;
    },
    [](ReadWindows& t) {
        auto* v = dynamic_cast<CPMMeasurementView*>(t.frame().GetViewSlot(8));
        return rwPart("shown", t.title(8) + rwTreeText(v->List())) + rwPart("export", v->ExportBytes("txt")) +
               rwPart("print", rwPrintedText(*v, t.dir)) + rwPart("log", rwFileText(t.dir / "measurements.txt"));
    },
    [](ReadWindows& t) {
        t.closeKind(8);
        t.app->GetRegistryInfo()->m_bMeasurementLogging = false;
    }};

// The counter window on every counter of unit 1 and of the far end.
std::unique_ptr<CPMErrorCounterView> gRwCounters;

const ReadRow kRwCounters{
    "Counters",
    [](ReadWindows& t) { ASSERT_TRUE(tesk::RunPmDatabase(t.pm(), false, nullptr)); },
    [](ReadWindows& t) {
        std::vector<CPMMeasurement> targets;
        t.pm().GetCatalog(CPMCore::kCounters, targets);
        gRwCounters = std::make_unique<CPMErrorCounterView>();
        for (CPMMeasurement& c : targets) {
            c.wantLatest = c.unit == 1 || c.unit >= 1000;
            if (c.wantLatest) gRwCounters->Slots().push_back(c);
        }
        t.pm().SetCatalog(CPMCore::kCounters, targets);
        gRwCounters->ReadAndFill();
        return true;
    },
    [](ReadWindows& t) {
        return rwPart("shown", rwTreeText(gRwCounters->List())) + rwPart("export", gRwCounters->ExportBytes("csv")) +
               rwPart("print", rwPrintedText(*gRwCounters, t.dir));
    },
    [](ReadWindows&) { gRwCounters.reset(); }};

const ReadRow kRwStatistics{
    "Statistics",
    [](ReadWindows& t) { t.pm().InvalidateDb(); },
    [](ReadWindows& t) {
        // The opening builds the measurement database, then reads the first target's statistics.
        t.pm().InvalidateDb();
        // The first target offered the first time, the same one after.
        tesktest::ModalWatch<CPMSelectStatisticsDlg> choose([&t](CPMSelectStatisticsDlg& dlg) {
            CPMCheckedTreeCtrl* tree = dlg.Tree();
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c) {
                    QTreeWidgetItem* item = tree->topLevelItem(i)->child(c);
                    const std::string name = item->parent()->text(0).toStdString() + "/" + item->text(0).toStdString();
                    if (t.statTarget.empty()) t.statTarget = name;
                    if (name != t.statTarget) continue;
                    tree->CheckDescendants(item, CPMCheckedTreeCtrl::GetState(item));
                    tree->UpdateItemAndAncestors(item, CPMCheckedTreeCtrl::GetState(item));
                    dlg.accept();
                    return;
                }
            dlg.reject();
        });
        t.frame().Execute(32128);
        t.settle();
        return t.frame().GetViewSlot(10) != nullptr;
    },
    [](ReadWindows& t) {
        auto* v = dynamic_cast<CPMStatisticsView*>(t.frame().GetViewSlot(10));
        return rwPart("shown", t.title(10)) + rwPart("export", v->ExportBytes("txt")) +
               rwPart("print", rwPrintedText(*v, t.dir));
    },
    [](ReadWindows& t) { t.closeKind(10); }};

std::unique_ptr<CRXLevelMonitoringDialog> gRwRxLevel;

const ReadRow kRwRxLevel{
    "RxLevel",
    [](ReadWindows& t) { t.link.node().pmStore()->setRxLevels(2, -4620, -4401, -4550); },
    [](ReadWindows&) {
        gRwRxLevel = std::make_unique<CRXLevelMonitoringDialog>(2);
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            gRwRxLevel->Reader().Join();
            QApplication::processEvents();
        }
        return true;
    },
    [](ReadWindows&) {
        return rwPart("shown", gRwRxLevel->windowTitle().toStdString() + "\n" + rwTreeText(gRwRxLevel->List()));
    },
    [](ReadWindows&) { gRwRxLevel.reset(); }};

// Marks every item of the model's walk as never read from the node.
int rwForgetRead(int kind, int, long object, unsigned, unsigned, unsigned, long) {
    CCfgObject* item = nullptr;
    if (kind != 0 && CQelNeQuery::QueryVICfgObjectPtr(item, object) >= 0 && item) CfgItemMarks::ClearAll(*item);
    return 1;
}

const ReadRow kRwConfigurationReport{
    "ConfigurationReport",
    [](ReadWindows&) {},
    [](ReadWindows& t) {
        // The report reads what the model has not read: every item, each time.
        CQelNeQuery* q = nullptr;
        t.app->GetModel()->CreateNeEnum(q);
        int count = 0;
        q->QueryValues(count, rwForgetRead, 0, 2);
        t.app->GetModel()->DestroyNeEnum(q);
        tesktest::ModalWatch<CReportLevelDlg> level([](CReportLevelDlg& dlg) {
            dlg.checkButton(CReportLevelDlg::IdMainUnit, 1);
            dlg.checkButton(CReportLevelDlg::IdInterfaces, 1);
            dlg.accept();
        });
        tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        if (!t.frame().Execute(32115)) return false;
        auto* view = dynamic_cast<CRpvView*>(t.frame().GetViewSlot(5));
        if (view) view->OnInitialUpdate();
        return view != nullptr;
    },
    [](ReadWindows& t) {
        auto* view = dynamic_cast<CRpvView*>(t.frame().GetViewSlot(5));
        return rwPart("export", view->Report().Export("csv")) + rwPart("print", rwPrintedText(*view, t.dir));
    },
    [](ReadWindows& t) { t.closeKind(5); },
    {},
    16};

// The RX level ticked; every item of the report read again from the node; the preview and the file.
const ReadRow kRwCommissioningReport{
    "CommissioningReport",
    [](ReadWindows&) {},
    [](ReadWindows& t) {
        t.captured.clear();
        const fs::path file = t.dir / "site.cmr";
        fs::remove(file);
        tesktest::ModalWatch<CCrptPropertySheet> watch([&](CCrptPropertySheet& s) {
            s.settleMs = 0;
            QTreeWidget* list = s.ItemPage()->List();
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(0).contains(QStringLiteral("RX input level")))
                    list->topLevelItem(i)->setCheckState(0, Qt::Checked);
            if (s.pressButton(fw::IdWizNext)) {
                auto* edit = s.FilePage()->control<QLineEdit>(CCrptFileSelPropPage::kEdit);
                edit->setText(QString::fromStdString((t.dir / "site").string()));
                emit edit->textEdited(edit->text());
                for (const auto& e : s.data.identification)
                    for (CCfgObject* item : e.items) CfgItemMarks::ClearAll(*item);
                for (const auto& o : s.data.configuration) CfgItemMarks::ClearAll(*o->item);
                if (s.pressButton(fw::IdWizNext) && s.activePage() == s.PreviewPage()) {
                    t.captured = rwPart("shown", s.PreviewPage()->Text()->toPlainText().toStdString());
                    s.pressButton(fw::IdWizFinish);
                    t.captured += rwPart("file", rwFileText(file));
                }
            }
            if (s.isVisible()) s.pressButton(fw::IdCancel);
        });
        t.frame().runCommand(32214);
        return watch.count() == 1;
    },
    [](ReadWindows& t) { return t.captured.empty() ? std::string(kRwNothing) : t.captured; },
    [](ReadWindows&) {},
    {},
    0};

// The cross-connection window on three banks, and the node file Save As writes while it is open.
std::map<std::string, std::string> gRwCcoNode;

std::map<std::string, std::string> rwCcoNode(ReadWindows& t) {
    std::map<std::string, std::string> out;
    for (const char* key : {"sim:cco:active", "sim:cco:banks", "sim:cco:conn:0", "sim:cco:conn:1", "sim:cco:conn:2",
                            "sim:cco:conn:3"})
        out[key] = t.link.node().value(key).value_or("(none)");
    return out;
}

// A storage chunk ("CCOD", "ACCD") of a node file's body.
std::string rwFileChunk(const std::string& file, const char* tag) {
    for (std::size_t at = file.find(tag, 4); at != std::string::npos; at = file.find(tag, at + 1)) {
        std::uint32_t length = 0;
        for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(file[at - 4 + i]);
        if (length >= 8 && at - 4 + length <= file.size()) return file.substr(at + 4, length - 8);
    }
    return {};
}

std::string rwCcoBlockText(const std::string& chunk) {
    CcoStorage s;
    if (DecodeCcoStorage(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size(), s) < 0)
        return "(no cross-connection block)\n";
    std::string out = "active bank " + std::to_string(s.active + 1) + "\n";
    for (const CcoStorageBank& b : s.banks) {
        out += "bank " + std::to_string(b.id + 1) + " \"" + b.name + "\"" + (b.notRead ? ": not read" : "") + "\n";
        for (const CCCConnection& c : b.connections)
            out += "  " + c.name + " " + std::to_string(c.startKind) + "." + std::to_string(c.startValue) + " " +
                   std::to_string(c.endKind) + "." + std::to_string(c.endValue) + "\n";
    }
    return out;
}

// The software window: its banks list, the property window of unit 1's bank 1 and the printout. The
// node's banks (kept apart from its values) stay as they were.
std::string rwSwmBanks(sim::SimNode& node) {
    auto store = sim::swStore(node);
    std::lock_guard<std::mutex> g(store->mutex);
    std::string out;
    for (const auto& [unit, banks] : store->banks) {
        const sim::Bytes records = store->records(unit);
        out += std::to_string(unit) + ":" + std::string(records.begin(), records.end());
        for (const sim::SwBank& b : banks) out += "|" + b.release + "|" + b.label + "|" + std::to_string(b.image.size());
        out += "\n";
    }
    return out;
}

const ReadRow kRwCrossConnections{
    "CrossConnections",
    [](ReadWindows& t) {
        sim::SimNode& node = t.link.node();
        node.setValue("sim:cco:banks", "0;0;Default\n1;0;Backup\n2;0;Ring\n");
        node.setValue("sim:cco:conn:2", "1;16;19;16;35;Ring east\n2;16;21;16;37;Ring west\n");
        // The auxiliary cross-connections as an earlier read left them: the file carries them along.
        node.setValue("sim:auxpi", "17;3;0\n");
        node.setValue("sim:auxfs:1", "17;1;16;81\n");
        CQelAuxCCContext* aux = tesk::aux::CCContext();
        ASSERT_NE(aux, nullptr);
        CQelProgressInfo progress;
        ASSERT_GE(aux->ReadAllCCDataFromNode(t.app->GetCommCore(), &progress), 0);
        gRwCcoNode = rwCcoNode(t);
    },
    [](ReadWindows& t) {
        t.frame().Execute(32148);
        t.settle();
        return t.frame().GetViewSlot(16) != nullptr;
    },
    [](ReadWindows& t) {
        auto* v = dynamic_cast<CCcoView*>(t.frame().GetViewSlot(16));
        QTabBar* tabs = v->TabCtrl().Tabs();
        std::string shown = t.title(16), lists;
        // Each bank's list on its own: a list the node did not give must say so itself.
        v->TabCtrl().ShowMode(1);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            shown += tabs->tabText(i).toStdString() + "\n";
            lists += rwPart(("list of tab " + std::to_string(i + 1)).c_str(), rwTreeText(v->TabCtrl().List()));
        }
        std::string out = rwPart("shown", shown) + lists;
        out += rwPart("export", v->ExportText("csv")) + rwPart("print", rwPrintedText(*v, t.dir));
        // Save As without reading the node again: the file takes what the window holds.
        const fs::path file = t.dir / "cco.nod";
        fs::remove(file);
        CRegistryInfo* settings = t.app->GetRegistryInfo();
        const bool ask = std::exchange(settings->m_bVerifyOnRead, true);
        t.ui.onMessage([&t](const fw::MessageRequest& r) {
            return r.text == tesk::LoadStr(159) ? int(fw::IdNo) : t.answer(r);
        });
        t.ui.answerFile(file.string());
        const bool saved = t.frame().Execute(32154) && fs::exists(file);
        t.ui.onMessage([&t](const fw::MessageRequest& r) { return t.answer(r); });
        settings->m_bVerifyOnRead = ask;
        const std::string bytes = saved ? rwFileText(file) : std::string();
        std::string aux;
        for (const char c : rwFileChunk(bytes, "ACCD")) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(c));
            aux += hex;
        }
        return out + rwPart("file", saved ? rwCcoBlockText(rwFileChunk(bytes, "CCOD")) : "(not saved)\n") +
               rwPart("file aux", aux + "\n");
    },
    [](ReadWindows& t) {
        t.closeKind(16);
        EXPECT_EQ(rwCcoNode(t), gRwCcoNode);
    }};

// The test windows read the node at their Refresh and then scan: no scans here, so only the Refresh
// (and what a page shows when chosen) reads the node. The window's kind, its command and the page
// shown at the Refresh.
bool rwOpenTestWindow(ReadWindows& t, int kind, unsigned command, int page) {
    t.app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;
    t.app->GetRegistryInfo()->m_nLoopsRefresh = -1;
    if (kind == 15)
        t.frame().OpenKind(kind, command);
    else
        t.frame().Execute(command);
    QWidget* view = t.frame().GetViewSlot(kind);
    auto* tabs = view ? view->findChild<QTabWidget*>() : nullptr;
    if (!tabs || page >= tabs->count()) return false;
    tabs->setCurrentIndex(page);
    // The row's commands are the Refresh's.
    t.link.node().clearReceived();
    if (auto* v = dynamic_cast<CTestingForceView*>(view)) v->OnRefresh();
    if (auto* v = dynamic_cast<CTestingInternalView*>(view)) v->OnRefresh();
    if (auto* v = dynamic_cast<CTestingMeasureView*>(view)) v->OnRefresh();
    if (auto* v = dynamic_cast<CTstLoopbackView*>(view)) v->OnRefresh();
    t.settle();
    return true;
}

// Page by page: each control's value or its not-read mark, the side bar's time-outs and the status
// line, one part each.
std::string rwTestWindowShown(ReadWindows& t, int kind) {
    QWidget* view = t.frame().GetViewSlot(kind);
    auto* tabs = view ? view->findChild<QTabWidget*>() : nullptr;
    if (!tabs) return kRwNothing;
    CBaseFrame* frame = static_cast<CBaseView*>(view)->GetParentFrame();
    auto box = [&](int id) {
        QLineEdit* edit = tesktest::timeoutBoxOf(view, id);
        if (!edit) return std::string("(none)");
        return tesktest::showsNotRead(edit) ? std::string("Not read") : tesktest::shownValue(edit);
    };
    std::string out;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // The Loopbacks' status line follows its page at once, not at its next tick.
        if (auto* loops = dynamic_cast<CTstLoopbackView*>(view)) loops->OnPageChanged();
        t.settle();
        // Two pages may share a title (a protected hop has one per radio): the place tells them apart.
        const std::string page = tabs->tabText(i).toStdString() + " (" + std::to_string(i + 1) + ") ";
        auto controls = [&](const std::string& shown) {
            for (const auto& [name, value] : tesktest::shownControls(tabs->widget(i)))
                out += rwPart((shown + name).c_str(), value + "\n");
        };
        controls(page);
        // An internal test's boxes show the test chosen: each test the page offers, as the user chooses it.
        if (auto* tests = dynamic_cast<CTestingInternalView*>(view); tests && i < tests->PageCount()) {
            QComboBox* test = tests->Page(i)->Test();
            const int chosen = test->currentIndex();
            for (int j = 0; j < test->count(); ++j) {
                test->setCurrentIndex(j);
                emit test->activated(j);
                controls(page + test->itemText(j).toStdString() + " ");
            }
            test->setCurrentIndex(chosen);
            emit test->activated(chosen);
        }
        std::string status;
        if (auto* f = dynamic_cast<CTestingChildWnd*>(frame)) {
            f->OnTimer();
            for (int pane = 0; pane < 3; ++pane) status += f->PaneText(pane) + "\n";
        } else {
            for (QLabel* l : view->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
                status += l->text().toStdString() + "\n";
        }
        out += rwPart((page + "status").c_str(), status);
        out += rwPart((page + "control time-out").c_str(), box(8506) + "\n");
        if (kind == 15) out += rwPart((page + "far-end time-out").c_str(), box(8508) + "\n");
    }
    return out;
}

ReadRow rwTestWindowRow(const char* name, int kind, unsigned command, std::size_t likeItems, int page = 0,
                        std::vector<std::string> alsoRefused = {}) {
    return ReadRow{name,
                   [](ReadWindows&) {},
                   [kind, command, page](ReadWindows& t) { return rwOpenTestWindow(t, kind, command, page); },
                   [kind](ReadWindows& t) { return rwTestWindowShown(t, kind); },
                   [kind](ReadWindows& t) { t.closeKind(kind); },
                   {},
                   likeItems,
                   {},
                   nullptr,
                   {},
                   {},
                   std::move(alsoRefused)};
}

const ReadRow kRwForcedControls = rwTestWindowRow("ForcedControls", kForcedControlsWindow, 32123, 0);
const ReadRow kRwInternalTests = rwTestWindowRow("InternalTests", kInternalTestsWindow, 32125, 0);
const ReadRow kRwMeasurementInterface = rwTestWindowRow("MeasurementInterface", kMeasurementInterfaceWindow, 32124, 0);
const ReadRow kRwLoopbacks = rwTestWindowRow("Loopbacks", 15, 8315, 16);
// A radio page's Refresh also reads the far end's control time-out and whether its hop is up.
const ReadRow kRwLoopbacksRadioPage = rwTestWindowRow("LoopbacksRadioPage", 15, 8315, 8, 1, {"k:20,"});

// The diagnostic wizard from its welcome's read of the node to the report of the non-intrusive Tarvex
// test of hop 1 of the demo node: what its pages showed on the way. The wizard tells on its pages: the
// welcome's error, the pre-report of the node's analysis, a test's status other than passed.
void rwDiagnose(ReadWindows& t, medrin::CWizardSheet& s) {
    const auto next = [&s] {
        return medrintest::PumpUntil([&s] { return medrintest::NextOffered(s); }) && s.pressButton(fw::IdWizNext);
    };
    std::string shown;
    const auto show = [&](const std::string& text) {
        shown += text;
        t.captured = rwPart("shown", shown);
    };
    QApplication::processEvents();  // the buttons the welcome set as it showed
    if (!next()) return show("(Next not offered on the welcome)\n");
    if (s.activePage() == &s.Welcome()) {
        // The wizard stays on nothing read, and its page says why.
        t.told.push_back(s.Welcome().itemText(3021));
        return;
    }
    if (s.activePage() == &s.PreReport()) {
        const std::string analysis = s.PreReport().control<QPlainTextEdit>(3024)->toPlainText().toStdString();
        t.told.push_back(analysis);
        show(analysis + "\n");
        if (!next()) return show("(Next not offered on the pre-report)\n");
    }
    if (s.activePage() != &s.Selection()) return show("(no selection page)\n");
    const std::string offered = rwTreeText(s.Selection().Tree());
    // A hop whose state the node did not give says so where the user chooses the tests.
    if (offered.find("not read") != std::string::npos) t.told.push_back(offered);
    show(offered);
    QTreeWidgetItem* root = s.Selection().Tree()->topLevelItem(0);
    if (!root) return;
    root->setCheckState(0, Qt::Unchecked);
    bool found = false;
    for (int g = 0; g < root->childCount(); ++g)
        for (int k = 0; k < root->child(g)->childCount(); ++k) {
            QTreeWidgetItem* item = root->child(g)->child(k);
            if (!found && item->text(0) == QStringLiteral("IUA:Tarvex 1: Tarvex test (non-intrusive)")) {
                item->setCheckState(0, Qt::Checked);
                found = true;
            }
        }
    if (!found) return;
    if (!next() || s.activePage() != &s.Progress()) return show("(no progress page)\n");
    s.Progress().OnStart();
    if (!medrintest::PumpUntil([&s] { return !s.Progress().IsRunning() && medrintest::NextOffered(s); }))
        return show("(the run did not end)\n");
    s.Progress().WaitForRun();
    const std::string status = rwTreeText(s.Progress().control<QTreeWidget>(3030));
    if (status.find("\tPassed") == std::string::npos) t.told.push_back(status);
    show(status);
    if (!next() || s.activePage() != &s.Report()) return show("(no report page)\n");
    show(s.Report().control<QPlainTextEdit>(3011)->toPlainText().toStdString());
}

const ReadRow kRwDiagnosticHdlc{
    "DiagnosticHdlc",
    [](ReadWindows&) { tesk::installDiagnosticWizard(); },
    [](ReadWindows& t) {
        t.captured.clear();
        bool shown = false;
        medrintest::OnceTheWizardShows([&](medrin::CWizardSheet& s) {
            shown = true;
            rwDiagnose(t, s);
            if (s.isRunning()) s.pressButton(fw::IdCancel);
            if (s.isRunning()) s.done(0);
        });
        t.frame().Execute(32228);
        return shown;
    },
    [](ReadWindows& t) { return t.captured.empty() ? std::string(kRwNothing) : t.captured; },
    [](ReadWindows&) {},
    {"Test passed", "There were no faults detected", "\tPassed"},
    0,
    {},
    nullptr,
    {"Unable to read", "could not be read", "never read", "was refused", "does not answer",
     "Not everything the test needs could be read", "(non-intrusive) Warning",
     "Check the connection to the node and run the test again"},
    // The radios' states, the node's analysis of each Tarvex, hop 2's reads and the node's own names: the
    // selection, the pre-report or the report names what was not read, and the test of hop 1 judges by its
    // own readings.
    {"m:4,2,0", "m:4,7,0", "m:4,6,0", "m:4,8,0", "k:6,5,1,100,2,1,0", "k:5,200,3,0", "k:7,200,1,2", "m:6,5,1,6,0", "k:7,11,400", "k:7,1,401", "m:9,200,1,1,6", "m:7,200,200,24,0", "m:6,5,2,6,0",
     "k:7,2,401", "m:9,200,1,2,6", "m:11,50,200,847260", "m:11,50,200,372816", "m:11,50,200,205738"}};

// The commissioning wizard on the connected node: the welcome's read of its units and status, then
// Next through every page to the summary, which shows what the pages hold; then Cancel.
const ReadRow kRwCommissioningWizard{
    "CommissioningWizard",
    [](ReadWindows&) {
        tesk::installNodeSettings();
        tesk::installCommissioningWizard();
    },
    [](ReadWindows& t) {
        t.captured.clear();
        tesktest::ModalWatch<CCwzPropertySheet> watch([&t](CCwzPropertySheet& s) {
            for (int i = 0; i < 24 && s.activePage()->dialogId() != 517; ++i) {
                const fw::PropertyPage* at = s.activePage();
                // A page that stays after Next has said why.
                if (!s.pressButton(fw::IdWizNext) || s.activePage() == at) break;
            }
            // The summary shows what the pages hold; a page that stayed shows no summary.
            if (s.Summary() && s.activePage() == s.Summary())
                t.captured = rwPart("shown", s.Summary()->control<QPlainTextEdit>(1000)->toPlainText().toStdString());
            s.pressButton(fw::IdCancel);
            if (s.isVisible()) s.done(fw::IdCancel);
        });
        t.frame().runCommand(32089);
        return watch.count() == 1;
    },
    [](ReadWindows& t) { return t.captured.empty() ? std::string(kRwNothing) : t.captured; },
    [](ReadWindows&) {},
    {},
    0,
    {},
    nullptr,
    {},
    {},
    // The hop status, which the wizard's guard of an operating radio rests on.
    {"k:7,200,1"},
    "demo",
    true};

// The equipment window's status round (the scan its poller runs): what the equipment picture, the
// Loopbacks port icons and plan and the Protection page then take from the model: each indoor unit
// bus's hop and the protection state (active indoor unit, transmitter, receiver). The model keeps
// them from one opening to the next, as it does between two rounds.
std::string rwScannedStatus(ReadWindows& t) {
    auto* ne = dynamic_cast<CQelFamilyNe*>(t.app->GetNodePtr());
    if (!ne) return kRwNothing;
    mtst::ModelLock hold(t.app->GetModel());
    const auto word = [](int v) { return v == 9 ? std::string("Not read") : std::to_string(v); };
    std::string out = "Active indoor unit\t" + word(ne->ScannedActiveIU()) + "\nTransmitter\t" +
                      word(ne->ScannedTransmitter()) + "\nReceiver\t" + word(ne->ScannedReceiver()) + "\n";
    for (const BYTE slot : {0x10, 0x13, 0x20, 0x23})
        for (int bus = 1; bus <= 4; ++bus) {
            bool up = false;
            long r = QEL_E_FAIL;
            if (auto* pelta = dynamic_cast<CQelPeltaNe*>(ne)) r = pelta->QScHopUp(slot, bus, up);
            if (auto* tresk = dynamic_cast<CQelTRESKNe*>(ne)) r = tresk->QScHopUp(slot, bus, up);
            if (r < 0 && r != QEL_E_HOP_NOT_READ) continue;
            out += "Indoor unit " + std::to_string(slot) + " bus " + std::to_string(bus) + "\t" +
                   (r == QEL_E_HOP_NOT_READ ? "Hop not read" : up ? "Hop up" : "Hop down") + "\n";
        }
    return rwPart("shown", out);
}

const ReadRow kRwStatusRound{
    "StatusRound",
    [](ReadWindows&) {},
    [](ReadWindows& t) {
        mtst::ModelLock hold(t.app->GetModel());
        std::vector<BYTE> buffer(4096, 0);
        CQelProgressInfo progress;
        CQelProgressActor failures;
        progress.AttachActor(&failures);
        bool changed = false;
        // What the round could not read is on its failure list: the user is told of it there.
        const long r = t.app->GetNodePtr()->ScanStatus(changed, t.app->GetCommCore(), progress, buffer.data());
        if (r < 0 || failures.GetCountOfFailedItems() > 0) t.told.push_back("status round failed");
        return true;
    },
    rwScannedStatus,
    [](ReadWindows&) {}};

std::string gRwSwmBanks;
// The program's file-transfer timing, put back as the window closes.
tftp::Timing gRwSwmTiming;

std::string rwSwmAllBanks(ReadWindows& t) {
    return rwSwmBanks(t.link.node()) + rwSwmBanks(t.link.farNode(1));
}

CSwmWindow* rwSwmWindow(ReadWindows& t) {
    return dynamic_cast<CSwmWindow*>(t.frame().GetViewSlot(11));
}

const ReadRow kRwSoftware{
    "Software",
    [](ReadWindows& t) {
        gRwSwmBanks = rwSwmAllBanks(t);
        gRwSwmTiming = tftp::timing();
    },
    [](ReadWindows& t) {
        // A silent node's file transfer gives up after two repeats, not the program's minute.
        tftp::setTiming({250, 2});
        if (!t.frame().Execute(32137)) return false;
        CSwmWindow* w = rwSwmWindow(t);
        if (!w) return false;
        // The window reads once its first update has run (posted as it opens); the read ends when no
        // operation runs and the core's workers are through.
        QApplication::processEvents();
        // The bound only guards against a hang: a silent node's file transfers wait out their repeats.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (w->Logic().State().word != 0 || !w->Logic().Doc().Core().Manager().Idle()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    },
    [](ReadWindows& t) {
        CSwmWindow* w = rwSwmWindow(t);
        std::string properties;
        QTreeWidget* list = w->BanksList();
        const auto& rows = w->Logic().Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].unit || rows[i].unit->GetFE() != 1 || rows[i].unit->GetStringSoftwareUnitID() != "1") continue;
            list->setFocus();
            w->SetTasksActive(false);
            list->clearSelection();
            list->topLevelItem(static_cast<int>(i))->setSelected(true);
            list->setCurrentItem(list->topLevelItem(static_cast<int>(i)), 0, QItemSelectionModel::NoUpdate);
            w->UpdateCommandStates();
            if (QPushButton* b = w->Button(swmcmd::kProperties); b && b->isEnabled()) b->click();
            if (auto* p = w->findChild<CSwmPropertyWindow*>(); p && p->isVisible()) {
                for (int id : {4004, 4005, 4006, 4007, 4008, 4009, 4010, 4011, 4013})
                    properties += p->Field(id)->text().toStdString() + "\n";
                if (auto* label = p->findChild<QLineEdit*>()) properties += label->text().toStdString() + "\n";
                p->close();
            }
            break;
        }
        // Print is offered once the banks were read.
        const std::string print = w->Logic().IsCommandEnabled(swmcmd::kPrint) ? rwPrintedText(*w, t.dir) : "";
        return rwPart("shown", t.title(11) + rwTreeText(list)) + rwPart("properties", properties) +
               rwPart("print", print);
    },
    [](ReadWindows& t) {
        t.closeKind(11);
        tftp::setTiming(gRwSwmTiming);
        EXPECT_EQ(rwSwmAllBanks(t), gRwSwmBanks);
    }};

// Groups of rows, each its own suite so that ctest runs them side by side.
const ReadRow* const kRwRows[] = {&kRwCurrentAlarms, &kRwAlarmHistory,     &kRwMeasurements, &kRwCounters,
                                  &kRwStatistics,    &kRwRxLevel,          &kRwCrossConnections, &kRwSoftware,
                                  &kRwStatusRound};
// The two reports read every item and print each opening.
const ReadRow* const kRwReportRows[] = {&kRwConfigurationReport, &kRwCommissioningReport};
const ReadRow* const kRwTestWindowRows[] = {&kRwForcedControls, &kRwInternalTests, &kRwMeasurementInterface,
                                            &kRwLoopbacks, &kRwLoopbacksRadioPage};
const ReadRow* const kRwWizardRows[] = {&kRwDiagnosticHdlc};

// A row on another family's node or one with far hops: other items, units and far nodes to read.
ReadRow rwOn(const ReadRow& row, const char* name, const char* profile) {
    ReadRow on = row;
    on.name = name;
    on.profile = profile;
    return on;
}
const ReadRow kRwFamilies[] = {
    rwOn(kRwCurrentAlarms, "CurrentAlarmsTresk", "tresk_hops"),
    rwOn(kRwCurrentAlarms, "CurrentAlarmsFarHops", "far_hops"),
    rwOn(kRwAlarmHistory, "AlarmHistoryTresk", "tresk_hops"),
    rwOn(kRwAlarmHistory, "AlarmHistoryFarHops", "far_hops"),
    rwOn(kRwCounters, "CountersTresk", "tresk_hops"),
    rwOn(kRwCounters, "CountersFarHops", "far_hops"),
    rwOn(kRwStatusRound, "StatusRoundTresk", "tresk_hops"),
    rwOn(kRwStatusRound, "StatusRoundProtected", "pelta_protected"),
    rwOn(kRwConfigurationReport, "ConfigurationReportTresk", "tresk_hops"),
    rwOn(kRwConfigurationReport, "ConfigurationReportFarHops", "far_hops"),
};
const ReadRow* const kRwFamilyRows[] = {&kRwFamilies[0], &kRwFamilies[1], &kRwFamilies[2], &kRwFamilies[3],
                                        &kRwFamilies[4], &kRwFamilies[5], &kRwFamilies[6], &kRwFamilies[7]};
// The test windows on another family's node, on a protected node and on far nodes of other kinds.
const ReadRow kRwTestWindowsElsewhere[] = {
    rwOn(kRwForcedControls, "ForcedControlsTresk", "tresk_hops"),
    rwOn(kRwForcedControls, "ForcedControlsProtected", "pelta_protected_hop"),
    rwOn(kRwForcedControls, "ForcedControlsFarTypes", "far_types"),
    rwOn(kRwInternalTests, "InternalTestsTresk", "tresk_hops"),
    rwOn(kRwInternalTests, "InternalTestsProtected", "pelta_protected_hop"),
    rwOn(kRwMeasurementInterface, "MeasurementInterfaceTresk", "tresk_hops"),
    rwOn(kRwMeasurementInterface, "MeasurementInterfaceProtected", "pelta_protected_hop"),
    rwOn(kRwLoopbacks, "LoopbacksTresk", "tresk_hops"),
    rwOn(kRwLoopbacks, "LoopbacksProtected", "pelta_protected_hop"),
    rwOn(kRwLoopbacksRadioPage, "LoopbacksRadioPageTresk", "tresk_hops"),
};
std::vector<const ReadRow*> rwTestWindowsElsewhere() {
    std::vector<const ReadRow*> out;
    for (const ReadRow& r : kRwTestWindowsElsewhere) out.push_back(&r);
    return out;
}
// The report reads every item of every unit and far node, and prints each opening: minutes a row
// under AddressSanitizer, so those builds leave these rows to the optimised one.
const ReadRow* const kRwFamilyReportRows[] = {&kRwFamilies[8], &kRwFamilies[9]};

#if defined(__SANITIZE_ADDRESS__)
#define VM_TABLE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VM_TABLE_ASAN 1
#endif
#endif

// Under the sanitizers the reports refuse 16 of their reads, spread over the opening, as they
// did before every read was refused: every read is minutes there. The optimised build refuses all.
std::size_t rwSanitizerSample(const ReadRow& row) {
#if defined(VM_TABLE_ASAN) || defined(VM_TABLE_TSAN)
    return &row == &kRwConfigurationReport || &row == &kRwCommissioningReport ? 16 : 0;
#else
    (void)row;
    return 0;
#endif
}

// Under the sanitizers the wizards, whose openings read the same items of many units and hops,
// refuse one read of each kind (and those they also name); the optimised build refuses every read.
std::size_t rwLikeItems(const ReadRow& row) {
#if defined(VM_TABLE_ASAN) || defined(VM_TABLE_TSAN)
    if (&row == &kRwCommissioningWizard || &row == &kRwDiagnosticHdlc) return 1;
#endif
    return row.likeItems;
}

bool rwTooSlowHere(const ReadRow& row) {
#if defined(VM_TABLE_ASAN) || defined(VM_TABLE_TSAN)
    return std::any_of(std::begin(kRwFamilyReportRows), std::end(kRwFamilyReportRows),
                       [&](const ReadRow* r) { return r == &row; });
#else
    (void)row;
    return false;
#endif
}

// Each distinct command the window's opening sends, refused in turn by the node.
TEST_P(ReadWindows, EachRefusedReadIsMarkedNotReadAndSaid) {
    const ReadRow& row = *GetParam();
    if (rwTooSlowHere(row)) GTEST_SKIP() << "run by the optimised build";
    ASSERT_NO_FATAL_FAILURE(row.prepare(*this));
    std::vector<std::string> sent;
    bool opened = false;
    const std::string clean = run(row, &sent, &opened);
    ASSERT_TRUE(opened);
    std::vector<std::string> distinct;
    for (const std::string& c : sent)
        if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
    ASSERT_FALSE(distinct.empty());
    std::cerr << row.name << ": " << sent.size() << " commands, " << distinct.size() << " distinct, "
              << rwOneOfEachKind(distinct).size() << " kinds\n";
    auto state = nodeState();
    // The same opening on the node with every value it gave moved: a refused opening follows one on
    // the other values, so a value kept from the opening before, not read again, shows as stale.
    opening = distinct;
    for (const std::string& c : distinct)
        if (link.node().answerMovesByValue(c) && !rwIdentity(c)) movingAll.insert(c);
    injectEach(movedRules());
    std::vector<std::string> sentMoved;
    const std::string cleanMoved = run(row, &sentMoved);
    link.node().clearFaults();
    EXPECT_NE(cleanMoved, clean) << "the moved node's answers moved nothing";
    // A moved record names another sub-block, whose name the node then keeps as it gave it: a read.
    for (const auto& [key, value] : nodeState()) {
        const auto was = state.find(key);
        if (was == state.end()) state[key] = value;
        else EXPECT_EQ(was->second, value) << key << ": the opening on the moved node wrote to it";
    }
    if (const std::size_t like = rwLikeItems(row); like && distinct.size() > like) {
        std::vector<std::string> spread = rwOneOfEachKind(distinct);
        for (const std::string& c : distinct)
            for (const std::string& also : row.alsoRefused)
                if (c.rfind(also, 0) == 0 && std::find(spread.begin(), spread.end(), c) == spread.end())
                    spread.push_back(c);
        distinct = spread;
    }
    if (const std::size_t sample = rwSanitizerSample(row); sample > 1 && distinct.size() > sample) {
        std::vector<std::string> spread;
        for (std::size_t i = 0; i < sample; ++i) spread.push_back(distinct[i * (distinct.size() - 1) / (sample - 1)]);
        distinct = spread;
    }
    std::string leftOut;
    std::size_t refused = 0, refusedMoved = 0;
    for (const std::string& command : distinct) {
        SCOPED_TRACE("refused: " + command);
        const auto known = std::find_if(row.left.begin(), row.left.end(),
                                        [&](const auto& l) { return command.rfind(l.first, 0) == 0; });
        if (known != row.left.end()) {
            if (leftOut.find(known->second) == std::string::npos) leftOut += known->second + "; ";
            continue;
        }
        tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        const auto judge = [&](bool allMoved, std::vector<std::string>& now) -> std::optional<std::string> {
            link.node().clearFaults();
            auto rules = allMoved ? movedRules() : std::map<std::string, sim::Fault>();
            rules[command] = sim::Fault::RefuseFunctional;
            injectEach(rules);
            const std::size_t toldBefore = told.size();
            const int listed = result.count();
            const std::string out = run(row, &now);
            if (std::find(now.begin(), now.end(), command) == now.end()) return std::nullopt;
            const bool judged = std::find(row.verdictApart.begin(), row.verdictApart.end(), command) == row.verdictApart.end();
            expectSound(row, allMoved ? cleanMoved : clean, out, toldBefore, result.count() - listed, judged);
            expectNodeKept(row, state, toldBefore, now);
            return out;
        };
        // Refused on the node with every other value moved, after an opening on the node as it is,
        // then on the node as it is, after the opening on the moved node: a value either keeps from
        // the opening before shows as stale.
        std::vector<std::string> now;
        const auto movedKnown = std::find_if(row.movedLeft.begin(), row.movedLeft.end(),
                                             [&](const auto& l) { return command.rfind(l.first, 0) == 0; });
        if (movedKnown != row.movedLeft.end()) {
            if (leftOut.find(movedKnown->second) == std::string::npos) leftOut += movedKnown->second + "; ";
        } else if (judge(true, now)) {
            ++refusedMoved;
        }
        const std::optional<std::string> out = judge(false, now);
        if (!out) continue;
        ++refused;
        const auto beforeMoved = nodeState();
        expectNoStaleValue(row, command, clean, *out);
        // The moved answer's opening ran on another node (a moved protection gives the wizard a bus
        // to read and power off): what it left is that node's, no refusal's.
        for (const auto& [key, value] : nodeState())
            if (const auto b = beforeMoved.find(key); b == beforeMoved.end() || b->second != value) state[key] = value;
    }
    EXPECT_GT(refused, 0u) << "no refused command was sent again";
    std::cerr << row.name << ": " << refused << " refused, " << refusedMoved << " on the moved values\n";
    if (!leftOut.empty()) GTEST_SKIP() << "left: " << leftOut;
}

// The node falls silent after the first, a middle and the last command of the opening.
TEST_P(ReadWindows, ANodeThatFallsSilentLeavesWhatItDidNotGiveNotRead) {
    const ReadRow& row = *GetParam();
    if (rwTooSlowHere(row)) GTEST_SKIP() << "run by the optimised build";
    if (row.silentLeft) GTEST_SKIP() << "left: " << row.silentLeft;
    ASSERT_NO_FATAL_FAILURE(row.prepare(*this));
    std::vector<std::string> sent;
    const std::string clean = run(row, &sent);
    ASSERT_FALSE(sent.empty());
    const auto state = nodeState();
    // The node falls silent after menu commands: files read do not count.
    const int n = static_cast<int>(std::count_if(sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("tftp:", 0) != 0; }));
    for (const int after : std::set<int>{0, n / 2, n - 1}) {
        SCOPED_TRACE("silent after " + std::to_string(after) + " of " + std::to_string(n));
        link.node().clearFaults();
        link.node().injectFault("*", sim::Fault::Silence, -1, 0, after);
        const std::size_t toldBefore = told.size();
        tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        std::vector<std::string> now;
        const std::string out = run(row, &now);
        link.node().clearFaults();
        expectSound(row, clean, out, toldBefore, result.count());
        expectNodeKept(row, state, toldBefore, now);
    }
}

std::string RwRowName(const ::testing::TestParamInfo<const ReadRow*>& i) {
    return i.param->name;
}
INSTANTIATE_TEST_SUITE_P(Rows, ReadWindows, ::testing::ValuesIn(kRwRows), RwRowName);
INSTANTIATE_TEST_SUITE_P(TestWindowRows, ReadWindows, ::testing::ValuesIn(kRwTestWindowRows), RwRowName);
INSTANTIATE_TEST_SUITE_P(TestWindowFamilyRows, ReadWindows, ::testing::ValuesIn(rwTestWindowsElsewhere()), RwRowName);
INSTANTIATE_TEST_SUITE_P(WizardRows, ReadWindows, ::testing::ValuesIn(kRwWizardRows), RwRowName);
INSTANTIATE_TEST_SUITE_P(CommissioningWizardRow, ReadWindows, ::testing::Values(&kRwCommissioningWizard), RwRowName);
INSTANTIATE_TEST_SUITE_P(FamilyRows, ReadWindows, ::testing::ValuesIn(kRwFamilyRows), RwRowName);
// A report row is minutes long: each is a suite of its own, so the rows run side by side.
INSTANTIATE_TEST_SUITE_P(ConfigurationReportRow, ReadWindows, ::testing::Values(kRwReportRows[0]), RwRowName);
INSTANTIATE_TEST_SUITE_P(CommissioningReportRow, ReadWindows, ::testing::Values(kRwReportRows[1]), RwRowName);
INSTANTIATE_TEST_SUITE_P(FamilyReportTreskRow, ReadWindows, ::testing::Values(kRwFamilyReportRows[0]), RwRowName);
INSTANTIATE_TEST_SUITE_P(FamilyReportFarHopsRow, ReadWindows, ::testing::Values(kRwFamilyReportRows[1]),
                         RwRowName);

}  // namespace
