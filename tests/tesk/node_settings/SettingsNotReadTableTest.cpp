// Every settings window that reads the node when it opens, against a node that refuses each of the
// opening's reads (a group at a time) and one that falls silent at a few points of it: OK after one
// edit changes on the node only what was edited, no control shows a value the node never gave as the
// node's, the user is told, and a node file saved afterwards holds no such value.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <functional>
#include <memory>
#include <algorithm>
#include <regex>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "cross-connections/AuxFastSlowPage.h"
#include "cross-connections/AuxInstall.h"
#include "cross-connections/AuxPppPage.h"
#include "cross-connections/CcoInstall.h"
#include "cross-connections/core/AuxPppLogic.h"
#include "families/Families.h"
#include "node-settings/CosVlanPages.h"
#include "node-settings/NetworkPages.h"
#include "node-settings/OspfPages.h"
#include "node-settings/SelectObjDlg.h"
#include "radio-hop/HopSinglePage.h"
#include "radio-hop/PolviHopPage.h"
#include "radio-hop/RadioHopSheets.h"
#include "shell/app/RegistryInfo.h"
#include "shell/connect/Connection.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/connect/SecPrivilege.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "support/sim/SimLink.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "tesk/radio-hop/ProtectedHopNode.h"
#include "tesk/NotReadConnect.h"
#include "tesk/NotReadTable.h"
#include "ui/CfgCtrlTables.h"
#include "ui/PropertySheet.h"

// Named: the helpers' plain names stay apart from those of the sources batched with this one.
namespace settings_not_read {

namespace nr = tesktest::notread;

constexpr int kHop1 = 1024 + 1;

// One window: the node it runs on and how the program opens it.
struct Row {
    const char* name;
    const char* profile;
    std::function<void(CapwFrameWnd&)> open;
    int editPage = 0;  // the page of the one edit
    // A fault the row finds that is not mended yet: the row is skipped, saying which.
    const char* left = nullptr;
    // Controls (parts of their screen keys) whose value follows from others and may differ without
    // a reading being made up.
    std::vector<std::string> ignore = {};
    // The page refuses the row's edit also with every read answered (a rule of the node's state):
    // the row then checks that nothing is sent, shown or saved beyond it.
    bool editRefused = false;
    // Sets the simulated node up beyond its profile, before the program connects.
    std::function<void(sim::SimNode&)> prepare = {};
    // The node's switches are turned from the program's starting values first (nr::TurnContrary);
    // off where the row's edit rests on the profile's own switches.
    bool contrary = true;
    // The row also plays a node that refuses the write of the user's edit, or loses its answer.
    bool write = false;
    // The user's edit where it is no text box's (a choice, a row of a list, a connection drawn): done
    // on the open sheet, it says what it did.
    std::function<std::string(fw::PropertySheet&, fw::test::ScriptedInteraction&)> edit = {};
    // Reads the node refuses in the failed write's opening with reads refused; none: a third of the
    // opening's reads at a time.
    std::vector<std::string> notRead = {};
    // Only the writes of the edit starting with this fail (a change the node takes in two commands:
    // the first taken, the second failing); empty: every write of the edit.
    std::string failOnly = {};
};

// What one opening left.
struct Outcome {
    bool opened = false;
    std::vector<std::string> reads;     // the commands of the opening, before the edit
    std::vector<std::string> received;  // every command of the opening and the send
    std::set<std::string> changed;      // node values the opening and its send changed
    nr::NodeState nodeAfter;            // the node's state at the end
    nr::Screen screen;
    int told = 0;                       // result lists and messages the user was shown
    nr::ModelItems held;                // the model's items once every page was shown
    nr::ModelItems saved;               // the node file saved afterwards
    std::string editKey, editText;      // the control edited and what it was given
    int editPage = -1;
    bool sheetStayed = false;           // OK did not end the window
    std::vector<std::string> messages;  // the messages the user was shown
    nr::ModelItems heldWithFar;         // held, with the far nodes' items
    nr::ModelItems afterOk;             // the model's items, the far nodes' too, once OK's send was over
    std::vector<std::string> unsent;    // the model's edits the node has not got then, far nodes' too
    std::string editShown;              // the edited control's text then, where the window stayed
};

// The faults of one opening.
struct Faults {
    std::vector<std::string> refused;
    int silentAfter = -1;
    // Commands of the send (as the node got them in the opening without faults) met with writeFault
    // from OK on: the node refuses the user's write, or takes it and its answer is lost.
    std::vector<std::string> writes = {};
    sim::Fault writeFault = sim::Fault::None;
};

class SettingsNotRead : public nr::ConnectTable, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override {
        tesk::nodeSettingsSeams() = {};
        ConnectTable::TearDown();
    }
    void Install() override {
        tesk::installFrameTools();
        tesk::installNodeSettings();
        tesk::installRadioHopSettings();
        tesk::installCrossConnections();
        tesk::installAuxChannelPages();
    }

    // A fresh node of the row's profile and the program connected to it.
    bool Connect() {
        EXPECT_TRUE(StartOn(GetParam().profile, GetParam().prepare));
        EXPECT_TRUE(ConnectPastReport());
        return app->GetConnectionState() == 2;
    }

    // A fresh node and program, connected; then the faults, the opening, the edit, OK and Save As.
    Outcome Run(const Faults& faults, const Outcome* baseline) {
        Outcome o;
        if (!Connect()) return o;
        sim->node().clearReceived();
        for (const auto& c : faults.refused) sim->node().injectFault(c, sim::Fault::RefuseIllegal);
        if (faults.silentAfter >= 0) sim->node().injectFault("*", sim::Fault::Silence, -1, 0, faults.silentAfter);
        // What the reads themselves leave on the simulated node (a unit's factory values, kept at
        // its first read) is no change: the state is taken once every page was shown, or, when no
        // window opened, only the values the node held before count.
        nr::NodeState before = nr::Snapshot(sim->node());
        const nr::NodeState atStart = before;

        ui.clear();
        nr::Told told(ui);
        // A page may ask for the node's access-rights password (a refusal it takes for missing rights):
        // the user has none to give.
        tesktest::ModalWatch<CSecPrivPasswordOvraDlg> password([](CSecPrivPasswordOvraDlg& d) { d.endDialog(fw::IdCancel); });
        bool acting = false;
        tesktest::ModalWatch<fw::PropertySheet> watch([&](fw::PropertySheet& s) {
            // A sheet a page opens is left to its own Cancel.
            if (acting) {
                s.pressButton(fw::IdCancel);
                return;
            }
            acting = true;
            o.opened = true;
            for (int i = 0; i < s.pageCount(); ++i) s.setActivePage(i);
            o.reads = sim->node().received();
            before = nr::Snapshot(sim->node());
            if (CQelNe* ne = app->GetNodePtr()) o.held = nr::Items(*ne);
            if (CQelNe* ne = app->GetNodePtr()) o.heldWithFar = nr::ItemsWithFarNodes(*ne);
            for (int i = 0; i < s.pageCount(); ++i)
                nr::Capture(s.page(i), std::to_string(i) + " " + s.page(i)->title(), o.screen);
            if (GetParam().edit) {
                o.editKey = o.editText = GetParam().edit(s, ui);
                o.editPage = s.activeIndex();
            }
            // The row's page first, then the others, until one takes the edit.
            for (int k = 0; k < s.pageCount() && o.editKey.empty() && !GetParam().edit; ++k) {
                const int i = (GetParam().editPage + k) % s.pageCount();
                if (baseline && baseline->editPage != i) continue;
                s.setActivePage(i);
                Edit(*s.page(i), baseline, o);
                if (!o.editKey.empty()) o.editPage = i;
            }
            for (const auto& c : faults.writes) sim->node().injectFault(c, faults.writeFault);
            s.pressButton(fw::IdOk);
            if (CQelNe* ne = app->GetNodePtr()) {
                mtst::ModelLock hold(app->GetModel());
                o.afterOk = nr::ItemsWithFarNodes(*ne);
                ne->UnsentEdits(&o.unsent);
            }
            if (s.isRunning()) {
                o.sheetStayed = true;
                if (o.editPage >= 0) o.editShown = EditText(*s.page(o.editPage), o.editKey);
                s.pressButton(fw::IdCancel);
            }
            acting = false;
        });
        GetParam().open(*app->GetMainFrame());
        o.received = sim->node().received();
        o.nodeAfter = nr::Snapshot(sim->node());
        o.changed = nr::Changed(before, o.nodeAfter);
        if (!o.opened)
            for (auto it = o.changed.begin(); it != o.changed.end();)
                it = atStart.count(*it) ? std::next(it) : o.changed.erase(it);

        o.told = told.count;
        o.messages = told.messages;
        // Saved as it stands: the question whether to read the node first is answered No.
        const std::string& path = NodeFile("notread", GetParam().name);
        std::filesystem::remove(path);
        app->GetRegistryInfo()->m_bVerifyOnRead = true;
        ui.answerFile(path);
        app->GetMainFrame()->Execute(32154);
        EXPECT_TRUE(told.readQuestion);
        sim->node().clearFaults();
        o.saved = SavedItems();
        return o;
    }

    // What the page's text box of the edit shows.
    static std::string EditText(QWidget& page, const std::string& editKey) {
        int n = 0;
        for (QLineEdit* e : page.findChildren<QLineEdit*>())
            if ("edit#" + std::to_string(n++) == editKey) return e->text().toStdString();
        return "(no such box)";
    }

    // The one edit: in the opening without faults the first text box of the page that shows a value
    // and takes one; later openings give the same box the same text.
    static void Edit(QWidget& page, const Outcome* baseline, Outcome& o) {
        std::map<std::string, int> ordinal;
        int n = 0;
        for (QLineEdit* e : page.findChildren<QLineEdit*>()) {
            const std::string key = "edit#" + std::to_string(n++);
            if (baseline) {
                if (key != baseline->editKey) continue;
                if (e->isEnabled() && !e->isReadOnly()) e->setText(QString::fromStdString(baseline->editText));
                o.editKey = key;
                o.editText = baseline->editText;
                return;
            }
            if (!e->isVisible() || !e->isEnabled() || e->isReadOnly() || e->text().isEmpty()) continue;
            bool number = false;
            const long v = e->text().toLong(&number);
            std::string text;
            const QStringList parts = e->text().split(QLatin1Char('.'));
            if (parts.size() == 4) {
                // An address: its last part moves by one.
                const int last = parts[3].toInt();
                text = e->text().left(e->text().lastIndexOf(QLatin1Char('.')) + 1).toStdString() +
                       std::to_string(last >= 254 ? last - 1 : last + 1);
            } else if (number) {
                auto* spin = qobject_cast<QSpinBox*>(e->parentWidget());
                text = std::to_string(spin && v + 1 > spin->maximum() ? v - 1 : v + 1);
            } else {
                text = e->text().toStdString();
                if (e->maxLength() > 0 && static_cast<int>(text.size()) >= e->maxLength()) text.pop_back();
                text += "Q";
            }
            e->setText(QString::fromStdString(text));
            o.editKey = key;
            o.editText = text;
            return;
        }
    }
};

std::string Join(const std::vector<std::string>& v) {
    std::ostringstream out;
    // A binary command's record shown as bytes, not cut at its first zero.
    for (const auto& s : v) {
        out << "\n  ";
        for (const char c : s)
            if (c == '\0') out << "\\0";
            else out << c;
    }
    return out.str();
}

// The screen key of the edited control on its page.
std::set<std::string> EditedKeys(const Outcome& base, int page) {
    std::set<std::string> out;
    const std::string prefix = std::to_string(page) + " ";
    for (const auto& [key, shown] : base.screen)
        if (key.rfind(prefix, 0) == 0 && key.size() > base.editKey.size() &&
            key.compare(key.size() - base.editKey.size(), base.editKey.size(), base.editKey) == 0)
            out.insert(key);
    return out;
}

void Check(const Outcome& base, const Outcome& o, int editPage, bool faultsMet, const std::vector<std::string>& ignore) {
    if (!o.opened) {
        // A window that cannot open without what it failed to read says so and changes nothing.
        EXPECT_GT(o.told, 0) << "the window did not open and the user was not told";
        EXPECT_TRUE(o.changed.empty());
        return;
    }
    // Only what the user changed changed on the node.
    std::vector<std::string> extra;
    // A port's confirmation with no change waiting changes nothing on a node; the simulator counts it.
    for (const auto& k : o.changed)
        if (!base.changed.count(k) && k.find("/sim:confirmed-") == std::string::npos) extra.push_back(k);
    EXPECT_TRUE(extra.empty()) << "changed on the node beyond the edit:" << Join(extra);
    std::set<std::string> skip = EditedKeys(base, editPage);
    for (const auto& [key, shown] : base.screen)
        for (const auto& part : ignore)
            if (key.find(part) != std::string::npos) skip.insert(key);
    EXPECT_TRUE(nr::MadeUp(base.screen, o.screen, skip).empty())
        << "shown as the node's value, never read:" << Join(nr::MadeUp(base.screen, o.screen, skip));
    EXPECT_TRUE(nr::SavedMadeUp(base.held, o.held).empty())
        << "held in the model as the node's value, never read:" << Join(nr::SavedMadeUp(base.held, o.held));
    // What the send itself set in the model is left out of the file's comparison.
    nr::ModelItems saved = o.saved;
    for (const auto& [key, held] : base.saved) {
        const auto h = base.held.find(key);
        if (h == base.held.end() || h->second.known != held.known || h->second.value != held.value) saved.erase(key);
    }
    // So is this opening's own edit, kept unsent where its send did not reach the node.
    for (const auto& [key, held] : o.saved) {
        const auto h = o.held.find(key);
        const auto b = base.held.find(key);
        if (h != o.held.end() && b != base.held.end() && h->second.known && b->second.known &&
            h->second.value == b->second.value && (held.known && held.value != h->second.value))
            saved.erase(key);
    }
    // And a value the user typed in place of one the opening never read, kept unsent.
    for (const auto& [key, held] : o.saved) {
        const auto h = o.held.find(key);
        if (h != o.held.end() && !h->second.known && held.known && !o.editText.empty() && held.value == o.editText)
            saved.erase(key);
    }
    EXPECT_TRUE(nr::SavedMadeUp(base.saved, saved).empty())
        << "saved in the node file as a value, never read:" << Join(nr::SavedMadeUp(base.saved, saved));
    if (faultsMet) {
        EXPECT_GT(o.told, 0) << "the user was not told; the node got:"
                             << Join(std::vector<std::string>(o.received.begin() + static_cast<long>(o.reads.size()),
                                                              o.received.end()))
                             << "\nchanged:" << Join(std::vector<std::string>(o.changed.begin(), o.changed.end()));
    }
}

bool Met(const std::vector<std::string>& refused, const std::vector<std::string>& received) {
    for (const auto& r : received)
        for (const auto& c : refused)
            if (r.rfind(c, 0) == 0) return true;
    return false;
}

TEST_P(SettingsNotRead, RefusedAndSilentReads) {
    if (GetParam().left && qgetenv("VM_NOTREAD_ALL").isEmpty()) GTEST_SKIP() << GetParam().left;
    if (GetParam().contrary) ASSERT_NO_FATAL_FAILURE(TurnNodeContrary(GetParam().profile, GetParam().prepare, 1));
    const Outcome base = Run({}, nullptr);
    ASSERT_TRUE(base.opened) << Join(base.messages);
    ASSERT_GT(base.told, -1);
    EXPECT_EQ(base.sheetStayed, GetParam().editRefused) << Join(base.messages) << "the edit " << base.editKey << " = " << base.editText << " was refused";
    EXPECT_FALSE(base.saved.empty()) << "no node file was saved";
    // The opening's reads: what the node got before the send.
    std::vector<std::string> reads;
    // Data-link commands (a sub-block's name by its short frame) are no menu commands to refuse.
    for (const auto& c : nr::Distinct(base.reads))
        if (c.rfind("datalink:", 0) != 0) reads.push_back(c);
    RecordProperty("reads", static_cast<int>(reads.size()));
    if (!qgetenv("VM_NOTREAD_TRACE").isEmpty()) {
        std::vector<std::string> changed(base.changed.begin(), base.changed.end());
        std::vector<std::string> after(base.received.begin() + static_cast<long>(base.reads.size()), base.received.end());
        std::printf("edit %d %s = %s\nchanged:%s\nreads:%s\nafter:%s\ntold:%s\n", base.editPage, base.editKey.c_str(),
                    base.editText.c_str(), Join(changed).c_str(), Join(reads).c_str(), Join(after).c_str(),
                    Join(base.messages).c_str());
    }
    for (const auto& group : nr::Groups(reads, 3)) {
        SCOPED_TRACE("refused:" + Join(group));
        const Outcome o = Run({group, -1}, &base);
        Check(base, o, base.editPage, Met(group, o.received), GetParam().ignore);
    }
    const int n = static_cast<int>(std::count_if(base.reads.begin(), base.reads.end(),
                                                 [](const std::string& c) { return c.rfind("datalink:", 0) != 0; }));
    for (int k : {0, n / 2, std::max(0, n - 2)}) {
        SCOPED_TRACE("silent after " + std::to_string(k));
        const Outcome o = Run({{}, k}, &base);
        const auto menu = std::count_if(o.received.begin(), o.received.end(),
                                        [](const std::string& c) { return c.rfind("datalink:", 0) != 0; });
        Check(base, o, base.editPage, menu > k, GetParam().ignore);
    }
}

// The items a send changed in the model: the user's edit, as the node took it.
std::set<std::string> EditedItems(const Outcome& base) {
    std::set<std::string> out;
    for (const auto& [key, now] : base.afterOk) {
        const auto was = base.heldWithFar.find(key);
        if (was == base.heldWithFar.end() || was->second.known != now.known || was->second.value != now.value) out.insert(key);
    }
    return out;
}

// Whether a command writes value under the node's read key (state key "hop/fe/read key"): the node
// stores "P,1,v" under "P,0" and "P,1,x,v" under "P,0,x", a far node's command behind "k:20,1,h,u,".
bool WritesKey(std::string command, const std::string& stateKey, const std::string& value) {
    static const std::regex far(R"(^k:20,1,\d+,\d+,)");
    command = std::regex_replace(command, far, "");
    if (command.size() <= value.size() + 1 || command.compare(command.size() - value.size() - 1, std::string::npos, "," + value) != 0)
        return false;
    std::string write = command.substr(0, command.size() - value.size() - 1);
    std::string read = stateKey.substr(stateKey.find('/', stateKey.find('/') + 1) + 1);
    if (write.rfind("m:", 0) == 0) write[0] = 'k';
    if (read.rfind("m:", 0) == 0) read[0] = 'k';
    for (std::size_t at = read.find(",0"); at != std::string::npos; at = read.find(",0", at + 1))
        if ((at + 2 == read.size() || read[at + 2] == ',') && read.substr(0, at) + ",1" + read.substr(at + 2) == write)
            return true;
    return false;
}

// The writes of the user's edit in the opening without faults: the send's commands (what the node
// got after its reads) that put a value the node then held in place of its own; of them, where any
// carries the text typed or the value an edited item took, those alone (a hop's send also makes its
// ends agree on settings the user left).
std::vector<std::string> EditWrites(const Outcome& base, const std::set<std::string>& edited) {
    std::vector<std::string> all, own;
    std::set<std::string> values = {base.editText};
    for (const auto& key : edited) values.insert(base.afterOk.at(key).value);
    for (auto it = base.received.begin() + static_cast<long>(base.reads.size()); it != base.received.end(); ++it)
        for (const auto& key : base.changed)
            if (const auto v = base.nodeAfter.find(key); v != base.nodeAfter.end() && WritesKey(*it, key, v->second)) {
                all.push_back(*it);
                if (values.count(v->second)) own.push_back(*it);
                break;
            }
    if (all.empty()) {
        // A value the node keeps in another form (an address as a number): the send's commands that
        // no read sent.
        const std::set<std::string> reads(base.reads.begin(), base.reads.end());
        for (auto it = base.received.begin() + static_cast<long>(base.reads.size()); it != base.received.end(); ++it)
            if (!reads.count(*it) && it->rfind("datalink:", 0) != 0) all.push_back(*it);
    }
    return nr::Distinct(own.empty() ? all : own);
}

// After OK met a failed write of the user's edit. Each item the edit changed either is as it was
// before the edit (put back: the node's value, or not read where the opening did not read it) or
// still holds the user's value marked unsent, never that value as sent; a write whose answer was lost
// may have reached the node, so the edit stays unsent; the window shows the user's edit where it
// stayed. The user is told which item failed and why, the node holds only what it took, and no other
// item moves: what was not read stays not read.
void CheckWriteFailed(const Outcome& base, const Outcome& o, const std::set<std::string>& edited, bool refused,
                      const char* reason, const std::vector<std::string>& writes) {
    ASSERT_TRUE(o.opened);
    if (!qgetenv("VM_NOTREAD_TRACE").isEmpty())
        std::printf("unsent:%s\nsent after the reads:%s\n", Join(o.unsent).c_str(),
                    Join({o.received.begin() + static_cast<long>(o.reads.size()), o.received.end()}).c_str());
    // The node took what the send carried beside the failed writes; a refused write it never took.
    // Where the node refused every command the send carried, it holds all it held, its lists too
    // (whose rows no single value names).
    bool wholeSendRefused = refused;
    const std::set<std::string> readCommands(base.reads.begin(), base.reads.end());
    for (auto it = base.received.begin() + static_cast<long>(base.reads.size()); it != base.received.end(); ++it)
        if (!readCommands.count(*it) && it->rfind("datalink:", 0) != 0) wholeSendRefused = wholeSendRefused && Met(writes, {*it});
    std::vector<std::string> extra;
    for (const auto& k : o.changed) {
        const auto v = base.nodeAfter.find(k);
        const bool refusedHere = refused && v != base.nodeAfter.end() &&
                                 std::any_of(writes.begin(), writes.end(),
                                             [&](const std::string& c) { return WritesKey(c, k, v->second); });
        if ((wholeSendRefused || refusedHere || !base.changed.count(k)) && k.find("/sim:confirmed-") == std::string::npos)
            extra.push_back(k);
    }
    EXPECT_TRUE(extra.empty()) << "changed on the node though the write failed:" << Join(extra);
    const auto text = [](const nr::Held& h) {
        return (h.known ? "\"" + h.value + "\"" : std::string("not read")) + (h.marked ? ", marked unsent" : "");
    };
    // A list's rows ("{...}{...}") in any order: rows not yet sent are listed before the node's.
    const auto rows = [](const std::string& value) {
        std::vector<std::string> out;
        if (value.empty() || value.front() != '{') return std::vector<std::string>{value};
        for (std::size_t at = 0, end; at < value.size(); at = end + 1) {
            end = value.find('}', at);
            if (end == std::string::npos) end = value.size() - 1;
            out.push_back(value.substr(at, end + 1 - at));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto same = [&rows](const nr::Held& a, const nr::Held& b) {
        return a.known == b.known && a.marked == b.marked && (!a.known || rows(a.value) == rows(b.value));
    };
    // A write whose answer was lost and that the program then found on the node (it read the value
    // back): the node took what the send carried, and the model may hold it as sent.
    bool tookAll = !refused;
    for (const auto& k : base.changed)
        tookAll = tookAll && o.nodeAfter.count(k) && o.nodeAfter.at(k) == base.nodeAfter.at(k);
    bool found = tookAll;
    for (const auto& key : edited) found = found && same(o.afterOk.at(key), base.afterOk.at(key));
    std::vector<std::string> wrong;
    for (const auto& [key, was] : o.heldWithFar) {
        const auto now = o.afterOk.find(key);
        if (now == o.afterOk.end()) {
            wrong.push_back(key + " is gone");
            continue;
        }
        nr::Held users = base.afterOk.at(key);
        users.marked = true;
        if (same(now->second, was) ||
            (edited.count(key) && (same(now->second, users) || (tookAll && same(now->second, base.afterOk.at(key))))))
            continue;
        wrong.push_back(key + " holds " + text(now->second) + ", was " + text(was) +
                        (edited.count(key) ? ", the user's " + text(users) : std::string()));
    }
    EXPECT_TRUE(wrong.empty()) << "the model after the failed send:" << Join(wrong);
    if (found) return;
    if (!refused && Met(writes, o.received)) EXPECT_FALSE(o.unsent.empty()) << "the edit whose answer was lost is no longer unsent";
    if (o.sheetStayed && !refused && o.editKey.rfind("edit#", 0) == 0) EXPECT_EQ(o.editShown, base.editText) << "the window no longer shows the user's edit";
    // The failure names an item the edit changed and the node's reason, where the write went out.
    if (!Met(writes, o.received)) return;
    bool said = false;
    for (const auto& key : edited) {
        // The key: "[<far node>: ]<unit>.<sub-block>/<id> <name>".
        const std::size_t far = key.find(": ");
        const std::string name = key.substr(key.find(' ', far == std::string::npos ? 0 : far + 2) + 1);
        for (const auto& m : o.messages)
            said = said || (m.find(" | " + name + " (") != std::string::npos && m.find(reason) != std::string::npos);
    }
    EXPECT_TRUE(said) << "not told which item failed with \"" << reason << "\":" << Join(o.messages);
}

// The user's one edit sent with OK, and the node refusing that write, or taking it with its answer
// lost; then the same refusal after an opening whose reads the node refused in part.
TEST_P(SettingsNotRead, RefusedAndUnansweredWriteOfTheEdit) {
    if (!GetParam().write) GTEST_SKIP() << "covered by the rows of each send road";
    if (GetParam().contrary) ASSERT_NO_FATAL_FAILURE(TurnNodeContrary(GetParam().profile, GetParam().prepare, 1));
    const Outcome base = Run({}, nullptr);
    ASSERT_TRUE(base.opened) << Join(base.messages);
    ASSERT_FALSE(base.sheetStayed) << "the edit " << base.editKey << " = " << base.editText << " was refused";
    const std::set<std::string> edited = EditedItems(base);
    std::vector<std::string> writes = EditWrites(base, edited);
    if (!GetParam().failOnly.empty())
        std::erase_if(writes, [](const std::string& c) { return c.rfind(GetParam().failOnly, 0) != 0; });
    if (!qgetenv("VM_NOTREAD_TRACE").isEmpty())
    {
        std::vector<std::string> changed;
        for (const auto& k : base.changed) changed.push_back(k + " = " + (base.nodeAfter.count(k) ? base.nodeAfter.at(k) : "(gone)"));
        std::printf("edit %s = %s\nedited:%s\nwrites:%s\nchanged:%s\n", base.editKey.c_str(), base.editText.c_str(),
                    Join({edited.begin(), edited.end()}).c_str(), Join(writes).c_str(), Join(changed).c_str());
    }
    ASSERT_FALSE(edited.empty()) << "the send changed no item";
    ASSERT_FALSE(writes.empty());
    ASSERT_FALSE(base.changed.empty()) << "the node took nothing";
    {
        SCOPED_TRACE("write refused");
        const Outcome o = Run({{}, -1, writes, sim::Fault::RefuseIllegal}, &base);
        CheckWriteFailed(base, o, edited, true, "illegal command", writes);
    }
    {
        SCOPED_TRACE("answer to the write lost");
        const Outcome o = Run({{}, -1, writes, sim::Fault::AnswerLost}, &base);
        CheckWriteFailed(base, o, edited, false, "answer", writes);
    }
    // Reads refused in part: the same items stay not read through the failed send.
    const std::vector<std::string> reads = nr::Distinct(base.reads);
    bool partly = false;
    for (const auto& group : GetParam().notRead.empty() ? nr::Groups(reads, 3)
                                                         : std::vector<std::vector<std::string>>{GetParam().notRead}) {
        const Outcome o = Run({group, -1, writes, sim::Fault::RefuseFunctional}, &base);
        const bool someNotRead = std::any_of(o.held.begin(), o.held.end(), [](const auto& i) { return !i.second.known; });
        if (!o.opened || !someNotRead || o.editKey.empty()) continue;
        SCOPED_TRACE("reads refused:" + Join(group));
        CheckWriteFailed(base, o, edited, true, "functional error", writes);
        partly = true;
        break;
    }
    EXPECT_TRUE(partly) << "no opening with reads refused left an item not read and took the edit";
}

void Settings(CapwFrameWnd&, int unit) { OpenUnitSheet(unit, 0); }
void Identification(CapwFrameWnd&, int unit) { OpenUnitSheet(unit, 1); }

// The row, also with a node that refuses the write of the edit.
Row AlsoWrite(Row row) {
    row.write = true;
    return row;
}

const std::vector<std::string> kDerived = {"Operation Mode:combo#", "Bridge:radio#1", "Bridge:radio#2"};

// Each group its own suite, so that ctest runs them side by side.
const Row kNodeSheets[] = {
    // The protection method and primary unit follow the equipment: with it unread they show the
    // node's own, which the equipment "Single" hides as "None". The port buttons show one
    // combination of three switches: with one unread the others still show what the node gave (but
    // never a made-up "All Off", the last button).
    {"NodeDemo", "demo", [](CapwFrameWnd& f) { Settings(f, 0); }, 1, nullptr, kDerived},
    AlsoWrite({"NodeSingle", "pelta_single", [](CapwFrameWnd& f) { Settings(f, 0); }, 4, nullptr, kDerived}),
    {"NodeFarHops", "far_hops", [](CapwFrameWnd& f) { Settings(f, 0); }, 1, nullptr, kDerived},
    {"NodeProtected", "pelta_protected_hop", [](CapwFrameWnd& f) { Settings(f, 0); }, 1, nullptr, kDerived},
    // A TRESK node: its own branching-bridge page, no protection change-over page.
    AlsoWrite({"NodeTresk", "tresk_single", [](CapwFrameWnd& f) { Settings(f, 0); }, 1, nullptr, kDerived}),
    {"NodeTreskHops", "tresk_hops", [](CapwFrameWnd& f) { Settings(f, 0); }, 1, nullptr, kDerived},
};
const Row kUnitSheets[] = {
    {"UnitIndoor", "demo", [](CapwFrameWnd& f) { Settings(f, 1); }},
    {"UnitTvPlugIn", "demo", [](CapwFrameWnd& f) { Settings(f, 2); }},
    {"UnitIndoorFarHops", "far_hops", [](CapwFrameWnd& f) { Settings(f, 1); }},
    {"UnitAux", "pelta_aux", [](CapwFrameWnd& f) { Settings(f, 2); }},
    {"UnitTormCosVlan", "pelta_protected_torm", [](CapwFrameWnd& f) { Settings(f, 7); }},
    {"UnitTresk", "tresk_single", [](CapwFrameWnd& f) { Settings(f, 1); }},
    // Two indoor units in protection: a performance page of each.
    {"UnitIndoorProtectedPair", "pelta_protected", [](CapwFrameWnd& f) { Settings(f, 1); }},
    AlsoWrite({"UnitTorm", "pelta_units", [](CapwFrameWnd& f) { Settings(f, 3); }}),
};
const Row kNodeWide[] = {
    // The contrary node runs OSPF on its interfaces in area 0.0.0.0, which its area list does not
    // hold: the boxes keep that area, so OK sends the edit.
    AlsoWrite({"NetworkSettings", "demo", [](CapwFrameWnd& f) { f.Execute(32219); }}),
    {"NetworkSettingsProtected", "pelta_protected_hop", [](CapwFrameWnd& f) { f.Execute(32219); }},
    {"NetworkSettingsFarTypes", "far_types", [](CapwFrameWnd& f) { f.Execute(32219); }},
    // A sub-block whose alarm list the node refused holds no alarm to select first: the location and
    // title texts then name the first alarm of another sub-block (the program's texts, not the node's).
    {"FaultSettings", "pelta_aux", [](CapwFrameWnd& f) { f.Execute(32210); }, 0, nullptr,
     {"Alarm Settings:label#"}},
    {"AuxPppCrossConnections", "pelta_aux", [](CapwFrameWnd& f) { f.Execute(32221); }},
    {"FactoryDefaults", "demo", [](CapwFrameWnd& f) { f.Execute(32235); }},
    {"ConfigurationBackup", "demo", [](CapwFrameWnd& f) { f.Execute(32236); }},
    {"ConfigurationBackupTresk", "tresk_single", [](CapwFrameWnd& f) { f.Execute(32236); }},
};
const Row kIdentifications[] = {
    {"IdentificationNode", "demo", [](CapwFrameWnd& f) { Identification(f, 0); }},
    AlsoWrite({"IdentificationIndoorUnit", "demo", [](CapwFrameWnd& f) { Identification(f, 1); }}),
    {"IdentificationFarEnd", "demo", [](CapwFrameWnd& f) { Identification(f, kHop1); }},
    {"IdentificationFarTresk", "far_hops", [](CapwFrameWnd& f) { Identification(f, kHop1 + 1); }},
    // Each unit kind binds items of its own.
    {"IdentificationTv", "demo", [](CapwFrameWnd& f) { Identification(f, 2); }},
    AlsoWrite({"IdentificationRadioFirstFamily", "demo", [](CapwFrameWnd& f) { Identification(f, 3); }}),
    AlsoWrite({"IdentificationRadioSecondFamily", "demo", [](CapwFrameWnd& f) { Identification(f, 4); }}),
    {"IdentificationAux", "pelta_aux", [](CapwFrameWnd& f) { Identification(f, 2); }},
    {"Identification4x2M", "pelta_units", [](CapwFrameWnd& f) { Identification(f, 2); }},
    {"IdentificationTorm", "pelta_units", [](CapwFrameWnd& f) { Identification(f, 3); }},
    {"Identification16x2M", "pelta_units", [](CapwFrameWnd& f) { Identification(f, 7); }},
    {"IdentificationDav", "pelta_units", [](CapwFrameWnd& f) { Identification(f, 12); }},
    {"IdentificationCordane", "pelta_units", [](CapwFrameWnd& f) { Identification(f, 13); }},
    AlsoWrite({"IdentificationTreskNode", "tresk_single", [](CapwFrameWnd& f) { Identification(f, 0); }}),
    {"IdentificationTreskUnit", "tresk_single", [](CapwFrameWnd& f) { Identification(f, 1); }},
    // Far nodes of other kinds: a VAMO far node has no network element page.
    {"IdentificationFarVamo", "far_types", [](CapwFrameWnd& f) { Identification(f, kHop1 + 3); }},
    AlsoWrite({"IdentificationFar2gbts", "far_types", [](CapwFrameWnd& f) { Identification(f, kHop1); }}),
    {"IdentificationFar3gbtsSecondFamily", "far_types", [](CapwFrameWnd& f) { Identification(f, kHop1 + 1); }},
    {"IdentificationFarJost", "far_hops", [](CapwFrameWnd& f) { Identification(f, kHop1 + 2); }},
    {"IdentificationFarNubo", "far_hops", [](CapwFrameWnd& f) { Identification(f, kHop1 + 3); }},
    {"IdentificationFarSecondFamily", "polvi_hop", [](CapwFrameWnd& f) { Identification(f, kHop1 + 1); }},
    AlsoWrite({"IdentificationFarBehindTresk", "tresk_hops", [](CapwFrameWnd& f) { Identification(f, kHop1 + 1); }}),
    // The protected hop's far node: indoor units and radios A and B.
    {"IdentificationFarProtected", "pelta_protected", [](CapwFrameWnd& f) { Identification(f, kHop1); }, 0, nullptr, {},
     false, [](sim::SimNode& n) { tesktest::ProtectedHopNode(n); }},
};
const Row kRadioHop[] = {
    AlsoWrite({"HopFirstFamily", "polvi_hop", [](CapwFrameWnd& f) { Settings(f, kHop1); }}),
    {"HopSecondFamily", "polvi_hop", [](CapwFrameWnd& f) { Settings(f, kHop1 + 1); }},
    AlsoWrite({"HopProtected", "pelta_protected", [](CapwFrameWnd& f) { Settings(f, kHop1); }, 0, nullptr, {}, false,
     [](sim::SimNode& n) { tesktest::ProtectedHopNode(n); }}),
    // The protected hop's individual settings of its four radios: the one edit on that page.
    AlsoWrite({"HopProtectedRadios", "pelta_protected", [](CapwFrameWnd& f) { Settings(f, kHop1); }, 1, nullptr, {},
               false, [](sim::SimNode& n) { tesktest::ProtectedHopNode(n); }}),
    AlsoWrite({"HopDiversityRadios", "pelta_protected", [](CapwFrameWnd& f) { Settings(f, kHop1); }, 1, nullptr, {},
               false, [](sim::SimNode& n) {
                   tesktest::ProtectedHopNode(n);
                   for (const char* key : {"k:6,5,72,200,3,0", "k:6,5,72,200,3,99"}) n.setValue(key, "2");
               }}),
    AlsoWrite({"RadioFirstFamily", "demo", [](CapwFrameWnd& f) { Settings(f, 3); }}),
    {"RadioFirstFamilyC0", "pelta_units", [](CapwFrameWnd& f) { Settings(f, 5); }},
    {"RadioCordane", "pelta_units", [](CapwFrameWnd& f) { Settings(f, 13); }},
    AlsoWrite({"RadioTresk", "tresk_single", [](CapwFrameWnd& f) { Settings(f, 2); }}),
    {"RadioSecondFamilyF0", "pelta_units", [](CapwFrameWnd& f) { Settings(f, 6); }, 0, nullptr, {}, true, {}, false},
    // The protected pair of first-family radios (OU1A and OU1B) on one page, both buses at 16x2 Mbit/s.
    {"RadioProtectedPair", "pelta_protected", [](CapwFrameWnd& f) { Settings(f, 3); }, 0, nullptr, {}, false,
     [](sim::SimNode& n) {
         for (int iu : {0, 1, 5}) n.setValue("k:6,5,1,200,1,0", "4", iu);
         for (int u : {3, 6})
             for (const char* key : {"k:6,5,1,100,5,0", "k:6,5,1,100,5,99"}) n.setValue(key, "1", u);
         n.setRights(true);
     }},
    // Hops whose far node is of another kind (JOST, NUBO, VAMO, TRESK), and a TRESK near node.
    AlsoWrite({"HopFarJost", "far_hops", [](CapwFrameWnd& f) { Settings(f, kHop1 + 2); }}),
    AlsoWrite({"HopFarNubo", "far_hops", [](CapwFrameWnd& f) { Settings(f, kHop1 + 3); }}),
    {"HopFarTreskSecondFamily", "far_hops", [](CapwFrameWnd& f) { Settings(f, kHop1 + 1); }},
    AlsoWrite({"HopFarVamo", "far_types", [](CapwFrameWnd& f) { Settings(f, kHop1 + 3); }}),
    AlsoWrite({"HopFar2gbts", "far_types", [](CapwFrameWnd& f) { Settings(f, kHop1); }}),
    {"HopFar3gbtsSecondFamily", "far_types", [](CapwFrameWnd& f) { Settings(f, kHop1 + 1); }},
    AlsoWrite({"HopFarWokb", "far_types", [](CapwFrameWnd& f) { Settings(f, kHop1 + 2); }}),
    AlsoWrite({"HopTreskNear", "tresk_hops", [](CapwFrameWnd& f) { Settings(f, kHop1); }}),
    AlsoWrite({"HopTreskNearTreskFar", "tresk_hops", [](CapwFrameWnd& f) { Settings(f, kHop1 + 1); }}),
    // The radio runs Operating (TDD): the page refuses the hop ID edit until the mode is changed, so
    // the profile's switches stay.
    {"RadioSecondFamily", "demo", [](CapwFrameWnd& f) { Settings(f, 4); }, 0, nullptr, {}, true, {}, false},
    {"RadioSecondFamilyHop", "polvi_hop", [](CapwFrameWnd& f) { Settings(f, 4); }, 0, nullptr, {}, true, {}, false},
};

// Edits that are no text box's: a route added to the node's list, PPP 1 joined to the top bus's Hop
// lan slot, the hop's interleaving turned (which the far end follows, its own setting not read).
Row EditedBy(const char* name, const char* profile, std::function<void(CapwFrameWnd&)> open,
             std::function<std::string(fw::PropertySheet&, fw::test::ScriptedInteraction&)> edit,
             std::vector<std::string> notRead = {}) {
    Row row{name, profile, std::move(open)};
    row.write = true;
    row.edit = std::move(edit);
    row.notRead = std::move(notRead);
    return row;
}

// The Ethernet plug-in's first VLAN given another id (the node takes a change as the old row
// removed and the new one added). The node's VLANs are its own, and class of service is off so
// that the contrary node has it on and the list takes edits.
Row VlanModified(const char* name, std::string failOnly = {}) {
    Row row = EditedBy(name, "pelta_protected_torm", [](CapwFrameWnd& f) { Settings(f, 7); },
                       [](fw::PropertySheet& s, fw::test::ScriptedInteraction&) {
                           auto* page = tesktest::ActivePage<VLANSettingsPage>(s);
                           CfgCtrlVLANTable* vlans = page ? page->Vlans() : nullptr;
                           if (!vlans || vlans->GetItemCount() == 0 || !page->isItemEnabled(VLANSettingsPage::kList))
                               return std::string();
                           vlans->SelectRows({0});
                           const std::string id = vlans->GetItemText(0, 0);
                           const std::string to = std::to_string(std::stoi(id) + 5);
                           tesktest::ModalWatch<VLANNewEntryDlg> dialog([&](VLANNewEntryDlg& d) {
                               d.setItemText(VLANNewEntryDlg::kVlanId, to);
                               d.control<QPushButton>(fw::IdOk)->click();
                           });
                           page->OnModifyVlan();
                           return dialog.count() == 1 ? "VLAN " + id + " now " + to : std::string();
                       });
    row.prepare = [](sim::SimNode& n) {
        n.setValue("sim:vlan:7", "1;310;2;3;1;2\n4;320;3;1;2;1\n");
        n.setValue("k:6,200,21,0", "2", 7);
    };
    row.failOnly = std::move(failOnly);
    return row;
}

// One choice turned on the page of that title: a list's other entry, or a box clicked.
Row ChoiceEdited(const char* name, const char* profile, std::function<void(CapwFrameWnd&)> open, const char* title,
                 int control) {
    return EditedBy(name, profile, std::move(open), [title, control](fw::PropertySheet& s, fw::test::ScriptedInteraction&) {
        for (int i = 0; i < s.pageCount(); ++i) {
            if (s.page(i)->title() != title) continue;
            s.setActivePage(i);
            if (auto* box = s.page(i)->control<QComboBox>(control); box && box->isEnabled() && box->count() > 1) {
                box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
                return std::string(title) + ": " + box->currentText().toStdString();
            }
            if (auto* check = s.page(i)->control<QCheckBox>(control); check && check->isEnabled()) {
                check->click();
                return std::string(title) + ": box " + std::to_string(check->checkState());
            }
        }
        return std::string();
    });
}

// The user notes of the sheet's first page that has them replaced.
Row NotesEdited(const char* name, const char* profile, std::function<void(CapwFrameWnd&)> open) {
    return EditedBy(name, profile, std::move(open), [](fw::PropertySheet& s, fw::test::ScriptedInteraction&) {
        for (int i = 0; i < s.pageCount(); ++i) {
            s.setActivePage(i);
            for (QPlainTextEdit* notes : s.page(i)->findChildren<QPlainTextEdit*>()) {
                if (!notes->isEnabled() || notes->isReadOnly()) continue;
                notes->setPlainText(QStringLiteral("Rack 4 checked"));
                return "notes of page " + std::to_string(i);
            }
        }
        return std::string();
    });
}

// The node's access rights given: a node whose writes need them.
Row WithRights(Row row) {
    row.prepare = [](sim::SimNode& n) { n.setRights(true); };
    return row;
}

const Row kEditedRows[] = {
    ChoiceEdited("AisGatingTime", "demo", [](CapwFrameWnd& f) { Settings(f, 1); }, "AIS", 123),
    [] {
        Row row = WithRights(ChoiceEdited("ChangeOverQualityClass", "pelta_protected",
                                          [](CapwFrameWnd& f) { Settings(f, 0); }, "Protection Change Over", 331));
        row.ignore = kDerived;
        return row;
    }(),
    ChoiceEdited("TftpServer", "demo", [](CapwFrameWnd& f) { f.Execute(32219); }, "TFTP Server", 298),
    ChoiceEdited("ProxyArp", "demo", [](CapwFrameWnd& f) { f.Execute(32219); }, "Proxy ARP", 603),
    WithRights(ChoiceEdited("CosMethod", "pelta_protected_torm", [](CapwFrameWnd& f) { Settings(f, 7); }, "Class of Service", 632)),
    EditedBy("RouteAdded", "demo", [](CapwFrameWnd& f) { f.Execute(32219); },
             [](fw::PropertySheet& s, fw::test::ScriptedInteraction&) {
                 auto* page = tesktest::ActivePage<OrvueRoutingTable>(s);
                 const int row = page ? page->Routes()->newRoute("10.3.0.0", "255.255.0.0", "10.0.0.2") : -1;
                 return row < 0 ? std::string() : std::string("route 10.3.0.0");
             }),
    EditedBy("AuxPppJoined", "pelta_aux", [](CapwFrameWnd& f) { f.Execute(32221); },
             [](fw::PropertySheet& s, fw::test::ScriptedInteraction& ui) {
                 auto* page = tesktest::ActivePage<AuxPppCC>(s);
                 if (!page || !page->PppSupported()) return std::string();
                 ui.answerPopup(32233);  // unnumbered
                 page->OnPppButton(auxppp::Ppp1);
                 page->OnBusSlotButton(auxppp::TopHop);
                 return std::string("PPP 1 on the top Hop lan");
             }),
    EditedBy("HopInterleaving", "polvi_hop", [](CapwFrameWnd& f) { Settings(f, kHop1); },
             [](fw::PropertySheet& s, fw::test::ScriptedInteraction&) {
                 auto* page = tesktest::ActivePage<CHopPageZentriSingleSetting>(s);
                 auto* box = page ? page->control<QComboBox>(CHopPageZentriSingleSetting::kInterleave) : nullptr;
                 if (!box || !box->isEnabled() || box->count() < 2) return std::string();
                 box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
                 return "interleaving " + box->currentText().toStdString();
             },
             {"k:20,1,1,3,k:6,5,1,100,4,0"}),
    // A second-family hop's interleaving, the far node of the same kind, of a TRESK node and of a 3GBTS one.
    ChoiceEdited("PolviHopInterleaving", "polvi_hop", [](CapwFrameWnd& f) { Settings(f, kHop1 + 1); }, "Radio",
                 CHopPagePolviSingleSetting::kInterleave),
    ChoiceEdited("PolviHopInterleavingFarTresk", "far_hops", [](CapwFrameWnd& f) { Settings(f, kHop1 + 1); }, "Radio",
                 CHopPagePolviSingleSetting::kInterleave),
    ChoiceEdited("PolviHopInterleavingFar3gbts", "far_types", [](CapwFrameWnd& f) { Settings(f, kHop1 + 1); }, "Radio",
                 CHopPagePolviSingleSetting::kInterleave),
    // The node's first OSPF area removed, on a node whose areas are its own.
    [] {
        Row row = EditedBy("OspfAreaRemoved", "demo", [](CapwFrameWnd& f) { f.Execute(32219); },
                           [](fw::PropertySheet& s, fw::test::ScriptedInteraction&) {
                               auto* page = tesktest::ActivePage<OrvueOSPF>(s);
                               CfgCtrlOSPFArea* areas = page ? page->Areas() : nullptr;
                               if (!areas || areas->GetItemCount() == 0) return std::string();
                               const int before = areas->GetItemCount();
                               areas->SelectRows({0});
                               page->OnRemoveArea();  // the question answered yes
                               return areas->GetItemCount() < before ? std::string("first OSPF area removed") : std::string();
                           });
        row.prepare = [](sim::SimNode& n) {
            n.setValue("sim:ospf", "A;1;0.0.0.3;1\nA;2;0.0.0.5;2\nR;2;1;10.5.0.0;255.255.0.0;1\n");
        };
        return row;
    }(),
    // User notes, the only text a far unit's identification takes, near and behind hops of each kind.
    NotesEdited("NotesRadioSecondFamily", "demo", [](CapwFrameWnd& f) { Identification(f, 4); }),
    NotesEdited("NotesFarVamo", "far_types", [](CapwFrameWnd& f) { Identification(f, kHop1 + 3); }),
    NotesEdited("NotesFar2gbts", "far_types", [](CapwFrameWnd& f) { Identification(f, kHop1); }),
    NotesEdited("NotesFarTresk", "far_hops", [](CapwFrameWnd& f) { Identification(f, kHop1 + 1); }),
    VlanModified("VlanModified"),
    VlanModified("VlanModifiedAddFails", "k:6,200,20,3,3,2"),
    // The AUX plug-in's fast channel put in another interface mode, on a node that holds AUX connections.
    [] {
        Row row = EditedBy("AuxFastChannelMode", "pelta_aux", [](CapwFrameWnd& f) { Settings(f, 2); },
             [](fw::PropertySheet& s, fw::test::ScriptedInteraction&) {
                 CAUXSPageFastSlow* page = nullptr;
                 for (int i = 0; i < s.pageCount() && !page; ++i)
                     if (s.page(i)->title() == "Fast channel") {
                         s.setActivePage(i);
                         page = dynamic_cast<CAUXSPageFastSlow*>(s.page(i));
                     }
                 auto* mode = page ? page->control<QComboBox>(321) : nullptr;
                 if (!mode || !mode->isEnabled() || mode->count() < 2 || mode->currentIndex() < 0) return std::string();
                 mode->setCurrentIndex(mode->currentIndex() == 0 ? 1 : 0);
                 return "fast channel mode " + mode->currentText().toStdString();
             });
        row.prepare = [](sim::SimNode& n) {
            n.setValue("sim:auxpi", "17;3;0\n17;5;4\n");
            n.setValue("sim:auxfs:1", "17;1;16;81\n");
            n.setValue("sim:auxfs:2", "17;2;16;82\n");
        };
        return row;
    }(),
};

std::string RowName(const ::testing::TestParamInfo<Row>& i) {
    return i.param.name;
}
INSTANTIATE_TEST_SUITE_P(NodeSheets, SettingsNotRead, ::testing::ValuesIn(kNodeSheets), RowName);
INSTANTIATE_TEST_SUITE_P(UnitSheets, SettingsNotRead, ::testing::ValuesIn(kUnitSheets), RowName);
INSTANTIATE_TEST_SUITE_P(NodeWide, SettingsNotRead, ::testing::ValuesIn(kNodeWide), RowName);
INSTANTIATE_TEST_SUITE_P(Identifications, SettingsNotRead, ::testing::ValuesIn(kIdentifications), RowName);
INSTANTIATE_TEST_SUITE_P(RadioHop, SettingsNotRead, ::testing::ValuesIn(kRadioHop), RowName);
INSTANTIATE_TEST_SUITE_P(EditedRows, SettingsNotRead, ::testing::ValuesIn(kEditedRows), RowName);

}  // namespace settings_not_read
