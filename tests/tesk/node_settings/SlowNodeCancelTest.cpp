// A node that answers every command, but late: the user's Cancel during a settings sheet's read and
// during its send. The wait ends on the Cancel (never on the link giving up), what the node answered
// before stays, what it had not answered is not read, and the answer that then arrives late changes
// nothing in the model: no value lands on an item, the user's later edit included.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "NodeModel/QelNe.h"
#include "cross-connections/AuxInstall.h"
#include "cross-connections/CcoInstall.h"
#include "node-settings/CosVlanPages.h"
#include "node-settings/NetworkPages.h"
#include "node-settings/NtpPage.h"
#include "node-settings/OspfPages.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/SnmpPages.h"
#include "radio-hop/HopProtectedPages.h"
#include "radio-hop/HopSinglePage.h"
#include "radio-hop/PolviHopPage.h"
#include "radio-hop/RadioHopSheets.h"
#include "shell/frame/ApwFrameWnd.h"
#include "tesk/radio-hop/ProtectedHopNode.h"
#include "ui/CfgCtrlTables.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/equipment/StatusPoller.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/NotReadConnect.h"
#include "tesk/NotReadTable.h"
#include "maintenance-tests/core/TstModel.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "support/sim/SimLink.h"
#include "ui/PropertySheet.h"

namespace slow_node_cancel {

namespace nr = tesktest::notread;

class SlowNodeCancel : public tesktest::NodeSettingsFlow {
protected:
    void SetUp() override {
        // Values of the node's own, none the program starts with.
        link.node().setValue("k:6,1,2,1,0", "601");
        link.node().setValue("k:4,6,0", "Hill 12 North");
        link.node().setValue("k:4,7,0", "Mast B");
        NodeSettingsFlow::SetUp();
        // Only the sheet talks to the node: the equipment window's status round stops.
        auto* view = dynamic_cast<CEqvView*>(app->GetMainFrame()->GetViewSlot(1));
        if (CEqvStatusPoller* poller = view ? view->Poller() : nullptr) {
            poller->SetEnabled(false);
            ASSERT_TRUE(poller->WaitIdle([] { QCoreApplication::processEvents(); }, 60000));
        }
        app->GetCommCore()->setLogSink(&log);
    }
    void TearDown() override {
        link.holdAnswers(-1);
        if (app && app->GetCommCore()) app->GetCommCore()->setLogSink(nullptr);
        NodeSettingsFlow::TearDown();
    }
    nr::ModelItems Items() {
        mtst::ModelLock hold(app->GetModel());
        return nr::Items(*app->GetNodePtr());
    }
    tesktest::ThreadLog log;
};

// Presses a progress window's Cancel once its worker waits for a held answer.
class CancelWhenHeld {
public:
    explicit CancelWhenHeld(testsupport::SimLink& link)
        : m_watch([this, &link](CPrgsDlg& d) {
              ++shown;
              QPointer<QPushButton> cancel(d.CancelButton());
              auto* timer = new QTimer(&d);
              timer->setInterval(2);
              QObject::connect(timer, &QTimer::timeout, &d, [this, &link, cancel, timer] {
                  if (link.waitingForHeldAnswers() == 0 || !cancel) return;
                  timer->stop();
                  cancelEnabled = cancel->isEnabled();
                  ++pressed;
                  cancel->click();
              });
              timer->start();
          }) {}
    int shown = 0;
    int pressed = 0;
    bool cancelEnabled = false;

private:
    tesktest::ModalWatch<CPrgsDlg> m_watch;
};

// One sheet: the unit and the kind it opens with (0 settings, 1 identification).
struct Sheet {
    const char* name;
    int unit;
    int mode;
    bool cancelledRead = true;  // also a Cancel during the opening's read (its second read late)
};

class SlowNodeSheets : public SlowNodeCancel, public ::testing::WithParamInterface<Sheet> {
protected:
    void Open() { OpenUnitSheet(GetParam().unit, GetParam().mode); }
    // The shown page's first text box that takes text and shows no fresh value: not read, or the
    // value of an earlier read with its time; null when none. Other pages are not shown: a page
    // shown reads its items.
    static QLineEdit* NotReadBox(fw::PropertySheet& s) {
        for (QLineEdit* e : s.page(s.activeIndex())->findChildren<QLineEdit*>())
            if (e->isVisible() && e->isEnabled() && !e->isReadOnly() &&
                ((e->text().isEmpty() && nr::SaysNotRead(e->placeholderText())) ||
                 e->toolTip().contains(QStringLiteral("Last read"))))
                return e;
        return nullptr;
    }
    // The wait ended on the Cancel: a command cancelled, none given up for want of an answer.
    void ExpectEndedByTheCancel() {
        const std::string all = log.all();
        EXPECT_NE(all.find("(cancelled)"), std::string::npos) << all;
        EXPECT_EQ(all.find("no answer in time"), std::string::npos) << all;
        EXPECT_EQ(all.find("(repeat"), std::string::npos) << all;
    }
};

// Cancel while the node's answer to a read of the opening is late: the sheet opens on what was read,
// the rest not read; the user types where the read was cancelled; the late answer then changes
// nothing: the model's items and the user's text stay as they were.
TEST_P(SlowNodeSheets, ACancelledReadKeepsWhatWasAnsweredAndTheLateAnswerChangesNothing) {
    if (!GetParam().cancelledRead) GTEST_SKIP() << "its second read is of no item the sheet shows";
    // The opening's commands, as the node answers them at once.
    std::vector<std::string> reads;
    {
        link.node().clearReceived();
        tesktest::ModalWatch<fw::PropertySheet> sheet([&](fw::PropertySheet& s) {
            reads = link.node().received();
            s.pressButton(fw::IdCancel);
        });
        Open();
        ASSERT_EQ(sheet.count(), 1);
    }
    ASSERT_GT(reads.size(), 1u);
    // The sheet's first read is answered, the second is late.
    log.clear();
    link.holdAnswers(0, reads[1]);
    CancelWhenHeld cancel(link);
    tesktest::ModalWatch<CPrgsResultDlg> results([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    const nr::NodeState before = nr::Snapshot(link.node());
    nr::ModelItems opened, afterLate;
    const std::string typed = "Typed after the Cancel";
    std::string shownAfterLate;
    bool boxFound = false;
    int shown = 0;
    tesktest::ModalWatch<fw::PropertySheet> sheet([&](fw::PropertySheet& s) {
        // This opening's alone, not the later one's.
        if (shown++ > 0) return;
        // The sheet may show before its read: the read, cancelled, is over first.
        EXPECT_TRUE(tesktest::pumpUntil([&] { return cancel.pressed > 0 && !CPrgs::AnyActorRunning(); }));
        QCoreApplication::processEvents();
        opened = Items();
        if (!qgetenv("VM_SLOW_TRACE").isEmpty())
            for (QLineEdit* e : s.page(s.activeIndex())->findChildren<QLineEdit*>())
                std::printf("box \"%s\" placeholder \"%s\" tip \"%s\"\n", e->text().toStdString().c_str(),
                            e->placeholderText().toStdString().c_str(), e->toolTip().toStdString().c_str());
        QLineEdit* box = NotReadBox(s);
        boxFound = box != nullptr;
        if (box) box->setText(QString::fromStdString(typed));
        // The node's late answer arrives now.
        link.holdAnswers(-1);
        tesktest::pumpUntil([&] { return link.waitingForHeldAnswers() == 0; });
        QCoreApplication::processEvents();
        afterLate = Items();
        if (box) shownAfterLate = box->text().toStdString();
        s.pressButton(fw::IdCancel);
    });
    Open();
    ASSERT_EQ(shown, 1) << "the sheet did not open on what was read";
    EXPECT_EQ(cancel.pressed, 1);
    EXPECT_TRUE(cancel.cancelEnabled);
    ExpectEndedByTheCancel();
    // The node's values, as an opening that is not cancelled reads them.
    nr::ModelItems clean;
    {
        tesktest::ModalWatch<fw::PropertySheet> again([&](fw::PropertySheet& s) {
            clean = Items();
            s.pressButton(fw::IdCancel);
        });
        Open();
        ASSERT_EQ(again.count(), 1);
    }
    EXPECT_GE(results.count() + static_cast<int>(ui.messages().size()), 1) << "the user was not told";
    // What was answered stays the node's; what was not shows no fresh value: not read, or an
    // earlier read's value with its time.
    int notFresh = 0;
    for (const auto& [key, was] : clean) {
        const nr::Held& now = opened.at(key);
        if (!now.known || now.stale) {
            notFresh += was.known && !was.stale;
            continue;
        }
        EXPECT_EQ(now.value, was.value) << key << " holds a value the node did not give";
    }
    EXPECT_GT(notFresh, 0) << "every item shows as freshly read after the Cancel; held " << reads[1] << "\n" << log.all();
    // The late answer lands nowhere.
    for (const auto& [key, was] : opened) {
        const nr::Held& now = afterLate.at(key);
        EXPECT_TRUE(now.known == was.known && now.value == was.value && now.stale == was.stale)
            << key << " took the late answer: \"" << now.value << "\", was " << (was.known ? was.value : "not read");
    }
    ASSERT_TRUE(boxFound) << "no text box shows the read the Cancel ended";
    EXPECT_EQ(shownAfterLate, typed);
    EXPECT_TRUE(nr::Changed(before, nr::Snapshot(link.node())).empty());
}

// Cancel while the node's answer to the send of the user's edit is late: the node took the value but
// its answer came after the Cancel, so the edit stays the user's, marked unsent, and the user is told;
// the late answer then marks nothing sent.
TEST_P(SlowNodeSheets, ACancelledSendKeepsTheEditUnsentAndTheLateAnswerChangesNothing) {
    log.clear();
    CancelWhenHeld cancel(link);
    tesktest::ModalWatch<CPrgsResultDlg> results([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    nr::ModelItems edited, cancelled, afterLate;
    std::vector<std::string> unsent, unsentAfterLate;
    tesktest::ModalWatch<fw::PropertySheet> sheet([&](fw::PropertySheet& s) {
        tesktest::actAndClose(s, [&] {
            QLineEdit* box = nullptr;
            for (int i = 0; i < s.pageCount() && !box; ++i) {
                s.setActivePage(i);
                for (QLineEdit* e : s.page(i)->findChildren<QLineEdit*>())
                    if (!box && e->isVisible() && e->isEnabled() && !e->isReadOnly() && !e->text().isEmpty())
                        box = e;
            }
            ASSERT_NE(box, nullptr);
            bool number = false;
            const long v = box->text().toLong(&number);
            box->setText(number ? QString::number(v + 1) : box->text() + "Q");
            edited = Items();
            link.holdAnswers(0);
            s.pressButton(fw::IdOk);
            cancelled = Items();
            app->GetNodePtr()->UnsentEdits(&unsent);
            link.holdAnswers(-1);
            tesktest::pumpUntil([&] { return link.waitingForHeldAnswers() == 0; });
            QCoreApplication::processEvents();
            afterLate = Items();
            app->GetNodePtr()->UnsentEdits(&unsentAfterLate);
            if (s.isRunning()) s.pressButton(fw::IdCancel);
        });
    });
    Open();
    ASSERT_EQ(sheet.count(), 1);
    // A send the Cancel cut may read the node back: that wait is late too, and cancelled.
    EXPECT_GE(cancel.pressed, 1);
    ExpectEndedByTheCancel();
    EXPECT_GE(results.count() + static_cast<int>(ui.messages().size()), 1) << "the user was not told";
    EXPECT_FALSE(unsent.empty()) << "the edit the node never confirmed is not kept unsent";
    EXPECT_EQ(unsentAfterLate, unsent) << ::testing::PrintToString(unsent);
    for (const auto& [key, was] : cancelled) {
        const nr::Held& now = afterLate.at(key);
        EXPECT_TRUE(now.known == was.known && now.value == was.value && now.marked == was.marked)
            << key << " moved with the late answer";
    }
}

const Sheet kSheets[] = {
    {"NodeIdentification", 0, 1},
    {"IndoorUnitIdentification", 1, 1},
    {"NodeSettings", 0, 0, false},
};
INSTANTIATE_TEST_SUITE_P(Sheets, SlowNodeSheets, ::testing::ValuesIn(kSheets),
                         [](const ::testing::TestParamInfo<Sheet>& i) { return std::string(i.param.name); });

// The hop pages and the management lists on a slow node, each opening on a fresh node and program:
// a Cancel during the opening's read and during the send of the user's one edit.
struct SlowRow {
    const char* name;
    const char* profile;
    std::function<void(sim::SimNode&)> prepare;
    std::function<void(CapwFrameWnd&)> open;
    // The user's one edit on the open sheet; false when the sheet offers none.
    std::function<bool(fw::PropertySheet&, fw::test::ScriptedInteraction&)> edit;
    // The read whose answer is late; none: the opening's middle read.
    const char* late = nullptr;
    // Shows the page that reads it, where the sheet reads it only then.
    std::function<void(fw::PropertySheet&)> show = {};
    // The node's switches turned from the program's starting values (nr::TurnContrary) first.
    bool contrary = true;
};

void PrintTo(const SlowRow& r, std::ostream* os) { *os << r.name; }

class SlowNodeRows : public nr::ConnectTable, public ::testing::WithParamInterface<SlowRow> {
protected:
    void Install() override {
        tesk::installFrameTools();
        tesk::installNodeSettings();
        tesk::installRadioHopSettings();
        tesk::installCrossConnections();
        tesk::installAuxChannelPages();
    }
    void TearDown() override {
        if (sim) sim->holdAnswers(-1);
        tesk::nodeSettingsSeams() = {};
        ConnectTable::TearDown();
    }
    // A fresh node of the row's and the program connected to it; only the sheet talks to the node.
    void Start() {
        ASSERT_TRUE(StartOn(GetParam().profile, GetParam().prepare));
        ASSERT_TRUE(ConnectPastReport());
        auto* view = dynamic_cast<CEqvView*>(app->GetMainFrame()->GetViewSlot(1));
        if (CEqvStatusPoller* poller = view ? view->Poller() : nullptr) {
            poller->SetEnabled(false);
            ASSERT_TRUE(poller->WaitIdle([] { QCoreApplication::processEvents(); }, 60000));
        }
        log.clear();
        app->GetCommCore()->setLogSink(&log);
        sim->node().clearReceived();
    }
    // Every node of the test starts with its switches turned from the program's starting values.
    void Contrary() {
        if (GetParam().contrary) TurnNodeContrary(GetParam().profile, GetParam().prepare, 1);
    }
    nr::ModelItems Items() {
        mtst::ModelLock hold(app->GetModel());
        return nr::ItemsWithFarNodes(*app->GetNodePtr());
    }
    std::vector<std::string> Unsent() {
        std::vector<std::string> out;
        mtst::ModelLock hold(app->GetModel());
        app->GetNodePtr()->UnsentEdits(&out);
        return out;
    }
    // Questions answered yes while the user means to send, no after (a close asks whether to send).
    void Answer(const bool& yes) {
        ui.onMessage([this, &yes](const fw::MessageRequest& r) {
            said.push_back(r.text);
            const unsigned buttons = r.flags & fw::kButtonMask;
            if (buttons == fw::kYesNo || buttons == fw::kYesNoCancel) return int(yes ? fw::IdYes : fw::IdNo);
            return int(fw::IdOk);
        });
    }
    void ExpectEndedByTheCancel() {
        const std::string all = log.all();
        EXPECT_NE(all.find("(cancelled)"), std::string::npos) << all;
        EXPECT_EQ(all.find("no answer in time"), std::string::npos) << all;
        EXPECT_EQ(all.find("(repeat"), std::string::npos) << all;
    }
    void Release() {
        sim->holdAnswers(-1);
        tesktest::pumpUntil([&] { return sim->waitingForHeldAnswers() == 0; });
        QCoreApplication::processEvents();
    }
    tesktest::ThreadLog log;
    std::vector<std::string> said;
};

// The shown page's first text box that takes text and shows no fresh value (as SlowNodeSheets).
QLineEdit* NotFreshBox(fw::PropertySheet& s) {
    for (QLineEdit* e : s.page(s.activeIndex())->findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly() &&
            ((e->text().isEmpty() && nr::SaysNotRead(e->placeholderText())) ||
             e->toolTip().contains(QStringLiteral("Last read"))))
            return e;
    return nullptr;
}

std::string Text(const nr::Held& h) {
    return (h.known ? "\"" + h.value + "\"" : std::string("not read")) + (h.marked ? ", marked unsent" : "") +
           (h.stale ? ", of an earlier read" : "");
}

// Cancel while the answer to a read in the middle of the opening is late. The wait ends on the Cancel;
// where the sheet opens, what was answered is the node's, some item is not freshly read, and the late
// answer changes no item and no typed text; OK then (nothing typed) writes nothing to the node.
TEST_P(SlowNodeRows, ACancelledReadKeepsWhatWasAnsweredAndTheLateAnswerChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(Contrary());
    // The opening as the node answers it at once.
    ASSERT_NO_FATAL_FAILURE(Start());
    const nr::NodeState fresh = nr::Snapshot(sim->node());
    std::vector<std::string> reads;
    nr::ModelItems clean;
    {
        tesktest::ModalWatch<fw::PropertySheet> sheet([&](fw::PropertySheet& s) {
            if (GetParam().show) GetParam().show(s);
            for (const auto& c : nr::Distinct(sim->node().received()))
                if (c.rfind("datalink:", 0) != 0) reads.push_back(c);
            clean = Items();
            s.pressButton(fw::IdCancel);
        });
        GetParam().open(*app->GetMainFrame());
        ASSERT_EQ(sheet.count(), 1);
    }
    // What reads leave on the simulated node (a value kept at its first read) is no write.
    const nr::NodeState readsLeft = nr::Snapshot(sim->node());
    ASSERT_TRUE(nr::Changed(fresh, readsLeft).size() < readsLeft.size());
    ASSERT_GT(reads.size(), 2u);
    const std::string late = GetParam().late ? GetParam().late : reads[reads.size() / 2];
    ASSERT_NE(std::find(reads.begin(), reads.end(), late), reads.end()) << late << " is no read of the opening";
    for (const bool typing : {true, false}) {
        SCOPED_TRACE(typing ? "text typed after the Cancel, then the sheet's Cancel" : "OK after the late answer");
        ASSERT_NO_FATAL_FAILURE(Start());
        bool yes = false;
        Answer(yes);
        const nr::NodeState before = nr::Snapshot(sim->node());
        sim->holdAnswers(0, late);
        CancelWhenHeld cancel(*sim);
        tesktest::ModalWatch<CPrgsResultDlg> results([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        nr::ModelItems opened, afterLate;
        const std::string typed = "Typed after the Cancel";
        std::string shownAfterLate;
        bool boxFound = false;
        int shown = 0;
        tesktest::ModalWatch<fw::PropertySheet> sheet([&](fw::PropertySheet& s) {
            if (shown++ > 0) return;
            tesktest::actAndClose(s, [&] {
                if (GetParam().show) GetParam().show(s);
                EXPECT_TRUE(tesktest::pumpUntil([&] { return cancel.pressed > 0 && !CPrgs::AnyActorRunning(); }));
                QCoreApplication::processEvents();
                opened = Items();
                QLineEdit* box = typing ? NotFreshBox(s) : nullptr;
                boxFound = box != nullptr;
                if (box) box->setText(QString::fromStdString(typed));
                Release();
                afterLate = Items();
                if (box) shownAfterLate = box->text().toStdString();
                s.pressButton(typing ? fw::IdCancel : fw::IdOk);
                if (s.isRunning()) s.pressButton(fw::IdCancel);
            });
        });
        GetParam().open(*app->GetMainFrame());
        Release();
        // (A progress window shown again while the answer is held is pressed again.)
        EXPECT_GE(cancel.pressed, 1) << "the late read " << late << " was not cancelled";
        ExpectEndedByTheCancel();
        EXPECT_GE(results.count() + static_cast<int>(said.size()), 1) << "the user was not told";
        // Nothing the user did not send reached the node, its lists and far nodes included.
        const nr::NodeState after = nr::Snapshot(sim->node());
        std::vector<std::string> changed;
        for (const auto& k : nr::Changed(before, after))
            if (before.count(k) || !after.count(k) || !readsLeft.count(k) || readsLeft.at(k) != after.at(k))
                changed.push_back(k);
        EXPECT_TRUE(changed.empty()) << "written to the node: " << ::testing::PrintToString(changed);
        if (shown == 0) continue;  // a sheet that cannot open without the read stays shut, and says so
        int notFresh = 0;
        for (const auto& [key, was] : clean) {
            const auto now = opened.find(key);
            if (now == opened.end()) continue;
            if (!now->second.known || now->second.stale) {
                notFresh += was.known && !was.stale;
                continue;
            }
            EXPECT_EQ(now->second.value, was.value) << key << " holds a value the node did not give";
        }
        EXPECT_GT(notFresh, 0) << "every item shows as freshly read after the Cancel; held " << late;
        if (!qgetenv("VM_SLOW_TRACE").isEmpty())
            std::printf("held %s: %d not fresh, box %d\n", late.c_str(), notFresh, boxFound);
        for (const auto& [key, was] : opened) {
            const auto now = afterLate.find(key);
            ASSERT_NE(now, afterLate.end()) << key;
            EXPECT_TRUE(now->second.known == was.known && now->second.value == was.value &&
                        now->second.stale == was.stale && now->second.marked == was.marked)
                << key << " took the late answer: " << Text(now->second) << ", was " << Text(was);
        }
        if (boxFound) EXPECT_EQ(shownAfterLate, typed);
    }
}

// Cancel while the answers to the send of the user's one edit are late: from the send's first command
// on, and from its first write on. The wait ends on the Cancel, the user is told, the edit stays the
// user's and unsent, the late answers change no item and mark nothing sent, and the node holds nothing
// the same edit's send would not have written.
TEST_P(SlowNodeRows, ACancelledSendKeepsTheEditUnsentAndTheLateAnswerChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(Contrary());
    // The send as the node answers it at once, and its first command that changes the node.
    ASSERT_NO_FATAL_FAILURE(Start());
    bool yes = true;
    Answer(yes);
    nr::NodeState before = nr::Snapshot(sim->node());
    bool edited = false;
    std::string firstWrite;
    {
        nr::NodeState last;
        tesktest::ModalWatch<fw::PropertySheet> sheet([&](fw::PropertySheet& s) {
            tesktest::actAndClose(s, [&] {
                edited = GetParam().edit(s, ui);
                last = nr::Snapshot(sim->node());
                sim->setBetween([&](testsupport::SimLink::Moment m) {
                    if (m != testsupport::SimLink::Moment::AfterNode || !firstWrite.empty()) return;
                    const nr::NodeState now = nr::Snapshot(sim->node());
                    // A value a read leaves (kept at its first read) is no write.
                    for (const auto& k : nr::Changed(last, now))
                        if (firstWrite.empty() && last.count(k) && !sim->node().received().empty())
                            firstWrite = sim->node().received().back();
                    last = now;
                });
                s.pressButton(fw::IdOk);
                sim->setBetween({});
                if (s.isRunning()) s.pressButton(fw::IdCancel);
            });
        });
        GetParam().open(*app->GetMainFrame());
        ASSERT_EQ(sheet.count(), 1);
    }
    ASSERT_TRUE(edited) << "the sheet took no edit";
    ASSERT_FALSE(firstWrite.empty()) << "the send wrote nothing";
    const nr::NodeState sent = nr::Snapshot(sim->node());
    const std::set<std::string> sends = nr::Changed(before, sent);

    // (The first write held by its text: a command of another window's between would move a count.)
    for (const std::string& heldFrom : {std::string(), firstWrite}) {
        SCOPED_TRACE("answers late from " + (heldFrom.empty() ? std::string("the send's first command") : heldFrom));
        ASSERT_NO_FATAL_FAILURE(Start());
        said.clear();
        yes = true;
        before = nr::Snapshot(sim->node());
        CancelWhenHeld cancel(*sim);
        std::vector<std::string> failures;  // the failure lists' rows, "<item> (<reason>)"
        tesktest::ModalWatch<CPrgsResultDlg> results([&failures](CPrgsResultDlg& d) {
            for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
                failures.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + " (" +
                                   d.List()->topLevelItem(i)->text(2).toStdString() + ")");
            d.endDialog(fw::IdOk);
        });
        nr::ModelItems cancelled, afterLate;
        std::vector<std::string> unsent, unsentAfterLate;
        nr::NodeState atCancel;
        tesktest::ModalWatch<fw::PropertySheet> sheet([&](fw::PropertySheet& s) {
            tesktest::actAndClose(s, [&] {
                ASSERT_TRUE(GetParam().edit(s, ui));
                sim->holdAnswers(0, heldFrom);
                s.pressButton(fw::IdOk);
                yes = false;
                cancelled = Items();
                unsent = Unsent();
                atCancel = nr::Snapshot(sim->node());
                Release();
                afterLate = Items();
                unsentAfterLate = Unsent();
                if (s.isRunning()) s.pressButton(fw::IdCancel);
            });
        });
        GetParam().open(*app->GetMainFrame());
        Release();
        ASSERT_EQ(sheet.count(), 1);
        EXPECT_GE(cancel.pressed, 1);
        ExpectEndedByTheCancel();
        if (!qgetenv("VM_SLOW_TRACE").isEmpty()) std::printf("%s\n", log.all().c_str());
        EXPECT_GE(results.count() + static_cast<int>(said.size()), 1) << "the user was not told";
        EXPECT_FALSE(unsent.empty()) << "the edit the node never confirmed is not kept unsent";
        EXPECT_EQ(unsentAfterLate, unsent);
        for (const auto& [key, was] : cancelled) {
            const auto now = afterLate.find(key);
            ASSERT_NE(now, afterLate.end()) << key;
            EXPECT_TRUE(now->second.known == was.known && now->second.value == was.value &&
                        now->second.marked == was.marked)
                << key << " moved with the late answer: " << Text(now->second) << ", was " << Text(was);
        }
        // The node took at most what the send writes, and nothing once the sheet's send was over.
        const nr::NodeState after = nr::Snapshot(sim->node());
        std::vector<std::string> beyond;
        for (const auto& k : nr::Changed(before, after))
            if (!sends.count(k) || !after.count(k) || after.at(k) != sent.at(k)) beyond.push_back(k);
        EXPECT_TRUE(beyond.empty()) << "written beyond the edit: " << ::testing::PrintToString(beyond);
        const std::set<std::string> late = nr::Changed(atCancel, after);
        EXPECT_TRUE(late.empty()) << "written after the Cancel: " << ::testing::PrintToString(late);
        // A write the node took, its answer late, is told as one the node may hold, never as not sent.
        bool took = false;
        for (const auto& k : nr::Changed(before, after)) took = took || before.count(k);
        if (took)
            EXPECT_TRUE(std::any_of(failures.begin(), failures.end(),
                                    [](const std::string& f) { return f.find("did not confirm") != std::string::npos; }))
                << "the node took the write, and the user was told:" << ::testing::PrintToString(failures);
    }
}

// The edits: a combo box turned, a text given, a row removed.
template <class Page>
bool TurnCombo(fw::PropertySheet& s, int id) {
    Page* page = tesktest::ActivePage<Page>(s);
    auto* box = page ? page->template control<QComboBox>(id) : nullptr;
    if (!box || !box->isEnabled() || box->count() < 2 || box->currentIndex() < 0) return false;
    box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
    return true;
}

template <class Page, class List>
bool RemoveFirstRow(fw::PropertySheet& s, List* (Page::*list)() const,
                    void (Page::*remove)()) {
    Page* page = tesktest::ActivePage<Page>(s);
    List* rows = page ? (page->*list)() : nullptr;
    if (!rows || rows->GetItemCount() == 0 || !rows->GetWindow() || !rows->GetWindow()->isEnabled()) return false;
    const int before = rows->GetItemCount();
    rows->SelectRows({0});
    (page->*remove)();
    return rows->GetItemCount() == before - 1;
}

void OpenUnit(int unit) { OpenUnitSheet(unit, 0); }
void NetworkSettings(CapwFrameWnd& f) { f.Execute(32219); }

// The node's lists with rows of its own and the software that keeps them.
void Lists(sim::SimNode& n) {
    familytest::KnownVersions(n, "OVU190003 C1");
    nr::FillTables(n);
    n.setValue("sim:ospf", "A;1;0.0.0.3;1\nA;2;0.0.0.5;2\nR;2;1;10.5.0.0;255.255.0.0;1\n");
}

void Diversity(sim::SimNode& n) {
    tesktest::ProtectedHopNode(n);
    for (const char* key : {"k:6,5,72,200,3,0", "k:6,5,72,200,3,99"}) n.setValue(key, "2");
    n.setValue("k:6,5,1,100,1,1,0", "37500000", 6);
    n.setValue("k:6,5,1,100,1,2,0", "39400000", 6);
    n.farNode(1)->setValue("k:6,5,1,100,1,1,0", "39400000", 6);
    n.farNode(1)->setValue("k:6,5,1,100,1,2,0", "37500000", 6);
}

template <class Page>
bool NewTxFrequency(fw::PropertySheet& s, fw::test::ScriptedInteraction&) {
    Page* page = tesktest::ActivePage<Page>(s);
    if (!page) return false;
    const std::string shown = page->itemText(Page::kTxFreq);
    if (shown.empty() || !page->isItemEnabled(Page::kTxFreq)) return false;
    page->setItemText(Page::kTxFreq, std::to_string(std::stoul(shown) + 2000));
    return true;
}

// A list of the network settings on a node whose lists hold rows of its own: its read late, the
// removal of its first row the edit.
template <class Page, class List>
SlowRow ListRow(const char* name, const char* read, List* (Page::*list)() const, void (Page::*remove)()) {
    return {name, "demo", Lists, NetworkSettings,
            [list, remove](fw::PropertySheet& s, fw::test::ScriptedInteraction&) { return RemoveFirstRow(s, list, remove); },
            read, [](fw::PropertySheet& s) { tesktest::ActivePage<Page>(s); }};
}

const SlowRow kSlowRows[] = {
    {"HopFirstFamily", "polvi_hop", {}, [](CapwFrameWnd&) { OpenUnit(tesktest::NodeSettingsFlow::kHop1); },
     NewTxFrequency<CHopPageZentriSingleSetting>},
    {"HopSecondFamily", "polvi_hop", {}, [](CapwFrameWnd&) { OpenUnit(tesktest::NodeSettingsFlow::kHop1 + 1); },
     [](fw::PropertySheet& s, fw::test::ScriptedInteraction&) { return TurnCombo<CHopPagePolviSingleSetting>(s, CHopPagePolviSingleSetting::kInterleave); }},
    {"HopHotStandby", "pelta_protected", [](sim::SimNode& n) { tesktest::ProtectedHopNode(n); },
     [](CapwFrameWnd&) { OpenUnit(tesktest::NodeSettingsFlow::kHop1); }, NewTxFrequency<CHopProtectedPage>},
    {"HopDiversity", "pelta_protected", Diversity, [](CapwFrameWnd&) { OpenUnit(tesktest::NodeSettingsFlow::kHop1); },
     NewTxFrequency<CHopProtectedPage>},
    ListRow("StaticRoutes", "k:6,2,200,1,3,0", &OrvueRoutingTable::Routes, &OrvueRoutingTable::OnRemoveRoutes),
    ListRow("TrapDestinations", "k:6,2,200,2,1,1,1,0", &OrvueFaultTrapPage::Traps, &OrvueFaultTrapPage::OnRemoveTraps),
    ListRow("NtpServers", "k:6,2,200,5,2,0", &OrvueNTPSettings::Servers, &OrvueNTPSettings::OnRemoveServers),
    ListRow("OspfAreas", "k:6,2,200,6,3,0", &OrvueOSPF::Areas, &OrvueOSPF::OnRemoveArea),
    ListRow("OspfVirtualLinks", "k:6,2,200,6,4,0", &OrvueOSPF::Links, &OrvueOSPF::OnRemoveLinks),
    {"Vlans", "pelta_protected_torm",
     [](sim::SimNode& n) {
         // Class of service off, so that the contrary node has it on and the list takes edits.
         n.setValue("sim:vlan:7", "1;310;2;3;1;2\n4;320;3;1;2;1\n");
         n.setValue("k:6,200,21,0", "2", 7);
     },
     [](CapwFrameWnd&) { OpenUnit(7); },
     [](fw::PropertySheet& s, fw::test::ScriptedInteraction&) {
         return RemoveFirstRow(s, &VLANSettingsPage::Vlans, &VLANSettingsPage::OnRemoveVlan);
     },
     "k:6,200,20,3,3,0", [](fw::PropertySheet& s) { tesktest::ActivePage<VLANSettingsPage>(s); }},
};
INSTANTIATE_TEST_SUITE_P(HopsAndLists, SlowNodeRows, ::testing::ValuesIn(kSlowRows),
                         [](const ::testing::TestParamInfo<SlowRow>& i) { return std::string(i.param.name); });

}  // namespace slow_node_cancel
