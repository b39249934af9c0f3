// A settings page on a node that gives no value: a control whose item the node never gave shows it is
// not read, and OK sends none of it; an item read before keeps the node's value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgIP.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "node-settings/CfgPropertyPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SpinEdit.h"
#include "nodesim/src/SimNode.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "support/core/ScopedFakeClock.h"
#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "support/sim/SimLink.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/ModalWatch.h"
#include "tesk/NotReadTable.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/CfgCtrlIP.h"
#include "ui/Text.h"
#include "ui/UnsentMark.h"
#include "base/Clock.h"

namespace {

enum : unsigned {
    kAddressDef = 92101,
    kIntDef = 92102,
    kTextDef = 92103,
    kModeDef = 92104,
    kModes = 92105,
    kSwitchDef = 92106,
    kOffOn = 92107,
};

void AddDefinitions() {
    static const bool once = [] {
        CfgAddStrings({
            {kAddressDef, "|2101|Address|k:9,1,1,%u|k:9,1,0|0|0|0|0|"},
            {kIntDef, "|2102|Hops|k:9,2,1,%d|k:9,2,0|0|0|-10|10|"},
            {kTextDef, "|2103|Name|k:9,3,1,%s|k:9,3,0|0||0|20"},
            {kModeDef, "|2104|Mode|k:9,4,1,%d|k:9,4,0|0|"},
            {kModes, "/A/1//B/2//C/3//!"},
            {kSwitchDef, "|2106|Switch|k:9,6,1,%d|k:9,6,0|0|"},
            {kOffOn, "/OFF/1//ON/2//!"},
        });
        return true;
    }();
    (void)once;
}

class FakeEnv : public tesk::CfgPageEnvironment {
public:
    CQel* Model() override { return nullptr; }
    COvraCore* Link() override { return link; }
    int ConnectionState() override { return 2; }
    QWidget* MainWindow() override { return &window; }
    bool ConfirmSendToNode() override {
        ++asked;
        return true;
    }
    void InvalidateReportView() override {}
    void UpdateEquipmentView() override {}
    void UpdateFrameTitle() override {}

    COvraCore* link = nullptr;
    int asked = 0;
    QWidget window;
};

constexpr int kControlId = 100;

// One binder kind: its item, binder and control, the node's value and how the control shows it.
struct Kind {
    const char* name;
    const char* readKey;
    const char* onNode;
    std::function<CCfgObject*()> item;
    std::function<CCfgCtrl*()> binder;
    std::function<QWidget*(QWidget* parent)> control;
    // What the control shows, "" when it shows no value.
    std::function<std::string(QWidget*)> shown;
    // The not-read text where the control has room for one.
    std::function<std::string(QWidget*)> note;
    // The user sets the value the item holds by default.
    std::function<void(QWidget*)> typeDefault;
};

std::string boxText(QWidget* w) {
    return fw::fromQ(static_cast<QLineEdit*>(w)->text());
}
std::string boxNote(QWidget* w) {
    return fw::fromQ(static_cast<QLineEdit*>(w)->placeholderText());
}
// A number box with spin buttons, as the settings pages make it: the binder works its edit.
QWidget* spinEdit(QWidget* page) {
    QSpinBox* spin = tesk::AddSpinEdit(*dynamic_cast<fw::ControlHost*>(page), page, 101, 102);
    spin->setRange(-10, 10);
    return spin->findChild<QLineEdit*>();
}
std::string comboText(QWidget* w) {
    auto* c = static_cast<QComboBox*>(w);
    return c->currentIndex() < 0 ? std::string() : fw::fromQ(c->currentText());
}

const Kind kKinds[] = {
    {"Address", "k:9,1,0", "167772161", [] { return new CCfgIP(kAddressDef, nullptr); },
     [] { return new CfgCtrlIP; }, [](QWidget* p) { return new QLineEdit(p); }, boxText, boxNote,
     [](QWidget* w) { static_cast<QLineEdit*>(w)->setText("0.0.0.0"); }},
    {"Int", "k:9,2,0", "7", [] { return new CCfgInt(kIntDef, nullptr); }, [] { return new CCfgCtrlInt; },
     [](QWidget* p) { return new QLineEdit(p); }, boxText, boxNote,
     [](QWidget* w) { static_cast<QLineEdit*>(w)->setText("0"); }},
    {"Text", "k:9,3,0", "North", [] { return new CCfgString(kTextDef, nullptr); },
     [] { return new CCfgCtrlEdit; }, [](QWidget* p) { return new QLineEdit(p); }, boxText, boxNote,
     // The default is an empty text: the user types and takes it away again.
     [](QWidget* w) {
         static_cast<QLineEdit*>(w)->setText("x");
         static_cast<QLineEdit*>(w)->setText("");
     }},
    {"Spin", "k:9,2,0", "7", [] { return new CCfgInt(kIntDef, nullptr); }, [] { return new CCfgCtrlInt; },
     spinEdit, boxText, boxNote, [](QWidget* w) { static_cast<QLineEdit*>(w)->setText("0"); }},
    {"Choice", "k:9,4,0", "3", [] { return new CCfgList(kModeDef, kModes, nullptr, false); },
     [] { return new CCfgCtrlCombo; }, [](QWidget* p) { return new QComboBox(p); }, comboText,
     [](QWidget* w) { return fw::fromQ(static_cast<QComboBox*>(w)->placeholderText()); },
     [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(0); }},
    {"Check", "k:9,6,0", "2", [] { return new CCfgList(kSwitchDef, kOffOn, nullptr, false); },
     [] { return new CCfgCtrlCheck; }, [](QWidget* p) { return new QCheckBox("Switch", p); },
     [](QWidget* w) {
         const Qt::CheckState s = static_cast<QCheckBox*>(w)->checkState();
         return std::string(s == Qt::PartiallyChecked ? "" : s == Qt::Checked ? "on" : "off");
     },
     [](QWidget*) { return std::string("Not read"); },
     [](QWidget* w) { static_cast<QCheckBox*>(w)->setCheckState(Qt::Unchecked); }},
};

// What each kind shows of the node's value.
const char* const kShownOnNode[] = {"10.0.0.1", "7", "North", "7", "C", "on"};

class OnePage : public CCfgPropertyPage {
public:
    OnePage(const Kind& kind, CCfgObject& item, CPrgs* runner, CPrgsCfgActor* actor)
        : CCfgPropertyPage(1, runner, actor), m_binder(kind.binder()) {
        auto* layout = new QVBoxLayout(this);
        QWidget* w = kind.control(this);
        // A spin box's edit stays inside its box.
        auto* spin = qobject_cast<QAbstractSpinBox*>(w->parentWidget());
        layout->addWidget(spin ? static_cast<QWidget*>(spin) : w);
        addControl(kControlId, w);
        m_binder->AttachObject(&item);
        RegisterItem(&item, 0);
    }
    void exchange(fw::DataExchange& dx) override { m_binder->DoDataExchange(&dx, kControlId, nullptr); }
    void onOK() override {
        // As the network pages do: each binder stores its value once more before the send.
        m_binder->SaveCtrlData();
        CCfgPropertyPage::onOK();
    }
    QWidget* box() { return control<QWidget>(kControlId); }

private:
    std::unique_ptr<CCfgCtrl> m_binder;
};

// A value read before whose re-read the node refuses or leaves unanswered stays as the node gave it,
// marked with the time of that read and why; an edit shows as unsent instead, and a read that gets the
// value takes the mark away.
struct ReRead {
    const char* name;
    sim::Fault fault;
    const char* why;
};

const ReRead kReReads[] = {
    {"Refused", sim::Fault::RefuseFunctional, "the node refused the latest read"},
    {"Silent", sim::Fault::Silence, "the node gave no answer to the latest read"},
    // An answer the program cannot take is no refusal, and gave no value.
    {"Garbled", sim::Fault::Garbage, "the node gave no answer to the latest read, or none that gave a value"},
};

class NotReadControls : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        AddDefinitions();
        CPrgsDlg::SetEndHoldMs(0);
        env.link = &link.core();
        tesk::setCfgPageEnvironment(&env);
        runner = std::make_unique<CPrgs>(true, nullptr);
        runner->SetActor(&actor);
        actor.m_pLink = &link.core();
        link.node().setValue(kind().readKey, kind().onNode);
        item.reset(kind().item());
    }
    void TearDown() override {
        page.reset();
        tesk::setCfgPageEnvironment(nullptr);
        CPrgsDlg::SetEndHoldMs(500);
    }
    const Kind& kind() const { return kKinds[GetParam()]; }
    // Opens the page on a node that answers nothing; true when the read failures were shown.
    bool openSilent() { return open(sim::Fault::Silence); }
    // Opens the page on a node that meets every read with fault.
    bool open(sim::Fault fault) {
        link.node().injectFault("*", fault);
        bool told = false;
        tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
            told = true;
            d.endDialog(fw::IdOk);
        });
        page = std::make_unique<OnePage>(kind(), *item, runner.get(), &actor);
        sheet.setApplyButton(false);
        sheet.addPage(page.get());
        sheet.showModeless();
        return told;
    }
    void checkReRead(const ReRead& c) {
        char buffer[512] = {};
        ASSERT_GE(item->ReadFromNode(&link.core(), buffer, sizeof buffer, 0, 0, 0), 0);
        const std::int64_t readAt = base::nowMs();
        // The re-read comes well after the read.
        clock.clock().advance(base::Millis(600000));
        const tesktest::notread::Moment opened;
        ASSERT_TRUE(open(c.fault));
        QWidget* box = page->box();
        const std::string shown = CfgCtrlStaleNote(box);
        const std::set<std::string> read = tesktest::notread::ReadTimeNotes(readAt, readAt, opened);
        EXPECT_EQ(kind().shown(box), kShownOnNode[GetParam()]);
        EXPECT_TRUE(read.count(shown)) << shown << " / " << *read.begin();
        EXPECT_NE(fw::fromQ(box->toolTip()).find(shown + ": " + c.why), std::string::npos)
            << fw::fromQ(box->toolTip());
        EXPECT_TRUE(box->font().italic());
        EXPECT_FALSE(CfgCtrlIsShownUnsent(box));
        EXPECT_FALSE(item->IsValueUnknown());
        // The user's value is the user's: the unsent mark, not the read's.
        kind().typeDefault(box);
        EXPECT_TRUE(CfgCtrlIsShownUnsent(box));
        EXPECT_EQ(CfgCtrlStaleNote(box), "");
        EXPECT_FALSE(box->font().italic());
        sheet.pressButton(fw::IdCancel);
        EXPECT_FALSE(item->IsModified());
        EXPECT_FALSE(wroteToNode());
        // A read that gets the value ends the mark.
        link.node().clearFaults();
        ASSERT_GE(item->ReadFromNode(&link.core(), buffer, sizeof buffer, 0, 0, 0), 0);
        EXPECT_FALSE(item->HoldsStaleNodeValue());
        EXPECT_EQ(CfgItemStaleNote(item.get()), "");
    }
    bool wroteToNode() {
        const std::string write = std::string(kind().readKey).substr(0, 6) + "1,";
        for (const auto& t : link.node().received())
            if (t.rfind(write, 0) == 0) return true;
        return false;
    }

    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link{"pelta_single"};
    fw::test::ScriptedInteraction ui;
    fw::test::ModalGuard guard;
    FakeEnv env;
    CPrgsCfgActor actor;
    std::unique_ptr<CPrgs> runner;
    std::unique_ptr<CCfgObject> item;
    std::unique_ptr<OnePage> page;
    CCfgPropertySheet sheet;
};

TEST_P(NotReadControls, ANeverReadItemShowsNotReadAndOkSendsNothing) {
    ASSERT_TRUE(openSilent());
    QWidget* box = page->box();
    EXPECT_EQ(kind().shown(box), "");
    EXPECT_EQ(kind().note(box), "Not read");
    EXPECT_TRUE(item->IsValueUnknown());
    EXPECT_FALSE(CfgCtrlIsShownUnsent(box));
    ASSERT_TRUE(sheet.pressButton(fw::IdOk));
    EXPECT_FALSE(sheet.isRunning());
    EXPECT_FALSE(item->IsModified());
    EXPECT_EQ(env.asked, 0);
    EXPECT_FALSE(wroteToNode());
}

TEST_P(NotReadControls, AnItemReadBeforeKeepsTheNodesValue) {
    char buffer[512] = {};
    ASSERT_GE(item->ReadFromNode(&link.core(), buffer, sizeof buffer, 0, 0, 0), 0);
    ASSERT_TRUE(openSilent());
    QWidget* box = page->box();
    EXPECT_EQ(kind().shown(box), kShownOnNode[GetParam()]);
    EXPECT_FALSE(item->IsValueUnknown());
    EXPECT_FALSE(CfgCtrlIsShownUnsent(box));
    ASSERT_TRUE(sheet.pressButton(fw::IdOk));
    EXPECT_FALSE(item->IsModified());
    EXPECT_FALSE(wroteToNode());
}

TEST_P(NotReadControls, ARefusedReReadMarksTheValueWithTheTimeOfTheReadItIsFrom) {
    checkReRead(kReReads[0]);
}

TEST_P(NotReadControls, AnUnansweredReReadMarksTheValueWithTheTimeOfTheReadItIsFrom) {
    checkReRead(kReReads[1]);
}

TEST_P(NotReadControls, AGarbledReReadMarksTheValueWithTheTimeOfTheReadItIsFrom) {
    checkReRead(kReReads[2]);
}

// An item whose read mark was taken since its good read (a sheet's send, a unit restart, another
// sheet listing it) is read anew when the page opens. A re-read that gets no value (refused, silent,
// or cancelled by the user) keeps the earlier read's value with that read's time, also after the
// sheet's Cancel: a failed read erases no older good one.
TEST_P(NotReadControls, AFailedReReadOfAnItemReadMarkedAnewKeepsTheEarlierReadsTime) {
    struct Row {
        const char* name;
        sim::Fault fault;
        bool cancel;
    };
    std::vector<Row> rows{{"refused", sim::Fault::RefuseFunctional, false}, {"cancelled", sim::Fault::Silence, true}};
    // A silent read waits out the link's give-up (seconds of the suite's time): its road is the
    // refusal's, so one binder takes it.
    if (GetParam() == 0) rows.push_back({"silent", sim::Fault::Silence, false});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        link.node().clearFaults();
        char buffer[512] = {};
        ASSERT_GE(item->ReadFromNode(&link.core(), buffer, sizeof buffer, 0, 0, 0), 0);
        const std::int64_t readAt = base::nowMs();
        item->ForgetRead();
        clock.clock().advance(base::Millis(600000));
        const tesktest::notread::Moment opened;
        link.node().clearReceived();
        std::optional<tesktest::CancelWhenOffered> cancel;
        if (r.cancel) {
            CPrgsDlg::SetShowDelayMs(0);
            cancel.emplace(clock.clock(), [this] { return !link.node().received().empty(); });
        }
        open(r.fault);
        if (cancel) EXPECT_EQ(cancel->pressed, 1);
        cancel.reset();
        CPrgsDlg::SetShowDelayMs(100);
        QWidget* box = page->box();
        const std::set<std::string> read = tesktest::notread::ReadTimeNotes(readAt, readAt, opened);
        EXPECT_EQ(kind().shown(box), kShownOnNode[GetParam()]);
        EXPECT_TRUE(read.count(CfgCtrlStaleNote(box))) << CfgCtrlStaleNote(box) << " / " << *read.begin();
        EXPECT_FALSE(item->IsValueUnknown());
        sheet.pressButton(fw::IdCancel);
        sheet.removePage(page.get());
        EXPECT_FALSE(item->IsValueUnknown());
        EXPECT_TRUE(read.count(CfgItemStaleNote(item.get()))) << CfgItemStaleNote(item.get());
        EXPECT_FALSE(wroteToNode());
    }
}

// The value the item holds by default, set by the user on a control shown not read, is the user's.
TEST_P(NotReadControls, TheDefaultValueSetByTheUserIsAnEdit) {
    ASSERT_TRUE(openSilent());
    QWidget* box = page->box();
    kind().typeDefault(box);
    const bool emptyText = GetParam() == 2;
    // An empty text is the not-read look itself: it stays no edit.
    EXPECT_EQ(CfgCtrlIsShownUnsent(box), !emptyText);
    ASSERT_TRUE(page->updateData(true));
    EXPECT_EQ(item->IsModified(), !emptyText);
    EXPECT_EQ(item->IsValueUnknown(), emptyText);
    sheet.pressButton(fw::IdCancel);
    EXPECT_FALSE(item->IsModified());
}

INSTANTIATE_TEST_SUITE_P(Binders, NotReadControls, ::testing::Range(0, 6),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kKinds[i.param].name); });

}  // namespace
