// A node that answers every command, but late: the user's Cancel during a settings sheet's read and
// during its send. The wait ends on the Cancel (never on the link giving up), what the node answered
// before stays, what it had not answered is not read, and the answer that then arrives late changes
// nothing in the model: no value lands on an item, the user's later edit included.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <set>
#include <string>
#include <vector>

#include "NodeModel/QelNe.h"
#include "node-settings/SelectObjDlg.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/equipment/StatusPoller.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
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

}  // namespace slow_node_cancel
