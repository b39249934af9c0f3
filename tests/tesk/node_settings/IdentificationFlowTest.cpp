// The identification road end to end: the program connected to a simulated node (or offline on a node
// file) opens identification sheets, the user edits and presses OK, and the node (checked through the
// simulator itself) or the node file holds the new values.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/ChangeNameDlg.h"
#include "node-settings/FarIdPages.h"
#include "node-settings/IdPageBase.h"
#include "node-settings/OrvuIdPages.h"
#include "node-settings/SelectObjDlg.h"
#include "nodesim/src/SimNode.h"
#include "shell/app/RegistryInfo.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ActAndClose.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/TestNames.h"
#include "ui/Help.h"
#include "ui/Text.h"
#include "ui/TreeView.h"

namespace {

namespace fs = std::filesystem;
constexpr int kOrvu = 1;  // the simulated node's "ORVU 19" unit

// Connects the program to a simulated node and drives its identification sheets. The tests change
// a sheet through openSheet and then compare two sides: node() asks the simulator, item() finds
// the program's own object. A value that reached only one of them shows up as a difference.
class IdentificationFlow : public tesktest::ConnectFlow {
public:
    explicit IdentificationFlow(const char* profile = "pelta_single") : ConnectFlow(profile) {}

protected:
    // The order matters: the commands and settings hooks are installed before the program starts,
    // and prepareNode changes the simulated node before Connect, so what the program reads while
    // connecting already includes the changes.
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installNodeFileCommands();
        tesk::installNodeSettings();
        prepareNode(link.node());
        ASSERT_TRUE(start());
        // The far end's software may be newer than the program knows: go on anyway.
        tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        ASSERT_TRUE(connection().Connect());
        ASSERT_EQ(app->GetConnectionState(), 2);
    }
    // The seams and the equipment view's hooks are static and would outlive this test's program,
    // so they are emptied before the base fixture takes the rest down.
    void TearDown() override {
        tesk::nodeSettingsSeams() = {};
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        CEqvView::RefreshUnitNames() = {};
        ConnectFlow::TearDown();
    }
    // Called from SetUp, not from the constructor, so the override of a derived fixture is the one
    // that runs.
    virtual void prepareNode(sim::SimNode&) {}
    // Opens the sheet of unit in mode 1 and runs act on it while it is shown; act ends the sheet.
    int openSheet(int unit, const std::function<void(CCfgPropertySheet&)>& act) {
        // The watch must exist before OpenUnitSheet, which returns only once the sheet is closed.
        // A failed ASSERT inside act leaves act alone, not the test; the returned count tells
        // whether a sheet opened at all.
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { tesktest::actAndClose(s, [&] { act(s); }); });
        // Mode 1 is the identification sheet and mode 0 the settings sheet, which needs a builder
        // of its own.
        OpenUnitSheet(unit, 1);
        return watch.count();
    }
    std::string node(const char* key, int unit = 0) {
        // The marker keeps a key the node does not hold apart from one that holds an empty text.
        return link.node().value(key, unit).value_or("<none>");
    }
    CCfgObject* item(int unit, unsigned id, int sb = -1) {
        // The default -1 turns into the largest unsigned value, which stands for no sub-block; the
        // name items of a whole unit are looked up this way.
        return app->GetNodePtr()->SeekCfgObject(static_cast<unsigned>(unit), id, static_cast<unsigned>(sb),
                                                static_cast<unsigned>(-1));
    }
    // The node's and the indoor unit's name items, marked unread so that the next look reads them
    // from the node; empty when one is missing.
    std::vector<CCfgObject*> NamesDue() {
        std::vector<CCfgObject*> names;
        for (int unit : {0, kOrvu}) {
            // Stays empty for unit 0, the node itself, which has no unit type to ask for.
            std::string type;
            if (unit) app->GetNodePtr()->GetFeType(static_cast<unsigned>(unit), type);
            CCfgObject* name = item(unit, static_cast<unsigned>(GetUnitNameItemId(unit, type)));
            if (!name) {
                // ADD_FAILURE instead of ASSERT, because an ASSERT can only return from a void
                // function. The empty result then stops the callers, which require two names.
                ADD_FAILURE() << "no name item on unit " << unit;
                return {};
            }
            name->ResetRead();
            names.push_back(name);
        }
        return names;
    }
    static QLineEdit* edit(CCfgPropertySheet& s, int page, int id) {
        return s.page(page)->control<QLineEdit>(id);
    }
};

TEST_F(IdentificationFlow, NodeNameReachesTheNodeAndTheWindowTitle) {
    // Read before the edit, to prove at the end that an item the user left alone keeps its value.
    const std::string group = node("k:4,7,0");
    EXPECT_EQ(openSheet(0,
                        [](CCfgPropertySheet& s) {
                            EXPECT_EQ(s.pageCount(), 5);
                            EXPECT_EQ(fw::fromQ(s.windowTitle()).find("Pelta North Identification - "), 0u);
                            edit(s, 0, 106)->setText("Pelta South");
                            s.pressButton(fw::IdOk);
                        }),
              1);
    EXPECT_EQ(node("k:4,2,0"), "Pelta South");
    EXPECT_EQ(node("k:4,7,0"), group);  // unchanged items are not written
    EXPECT_NE(fw::fromQ(app->GetMainFrame()->windowTitle()).find("Pelta South"), std::string::npos);
    // Once the node has taken the value, the item no longer counts as changed.
    EXPECT_FALSE(item(0, 1001)->IsModified());
}

TEST_F(IdentificationFlow, UnitNameAndMultiLineNotesReachTheNode) {
    openSheet(kOrvu, [](CCfgPropertySheet& s) {
        ASSERT_EQ(s.pageCount(), 5);
        EXPECT_EQ(fw::fromQ(s.windowTitle()).find("ORVU 19 Identification - "), 0u);
        edit(s, 0, 181)->setText("Indoor main");
        s.setActivePage(4);
        s.page(4)->control<QPlainTextEdit>(120)->setPlainText("Rack 4\nShelf 2");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(node("k:4,2,0", kOrvu), "Indoor main");
    // The line break travels as the node's two line feeds; no CR ever ends the command early.
    const std::string notes = node("k:4,22,0", kOrvu);
    EXPECT_EQ(notes.find('\r'), std::string::npos) << notes;
    EXPECT_NE(notes.find("Rack 4"), std::string::npos);
    EXPECT_NE(notes.find("Shelf 2"), std::string::npos);
    const auto sent = link.node().received();
    // For the name, k:4,2,0 reads, and k:4,2,1, followed by the text writes. rfind with position 0
    // tests how a command starts; the comma after the 2 keeps the notes' k:4,22 commands out of
    // the count, which must be exactly one.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& t) { return t.rfind("k:4,2,1,", 0) == 0; }),
              1);
}

TEST_F(IdentificationFlow, RefusedWriteIsListedAndTheItemPutBack) {
    const std::string before = node("k:4,2,0", kOrvu);
    // The fault names the write command only, so reading the name with k:4,2,0 is not affected.
    link.node().injectFault("k:4,2,1", sim::Fault::RefuseIllegal);
    // Stays -1 if the result dialog does not appear, which differs from a dialog with an empty
    // list.
    int rows = -1;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        rows = d.GetRowCount();
        d.endDialog(fw::IdOk);
    });
    openSheet(kOrvu, [](CCfgPropertySheet& s) {
        edit(s, 0, 181)->setText("Refused name");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(node("k:4,2,0", kOrvu), before);
    std::string shown;
    // The item has to go back to the node's value and lose its changed mark; otherwise the program
    // would show a name the node does not have.
    item(kOrvu, 1046)->GetValueAsString(shown);
    EXPECT_EQ(shown, before);
    EXPECT_FALSE(item(kOrvu, 1046)->IsModified());
}

TEST_F(IdentificationFlow, AnsweringNoToTheSendQuestionSendsNothingAndPutsTheNameBack) {
    const std::string before = node("k:4,2,0");
    // With this flag set, OK asks before it sends. The answer is queued first because the question
    // opens while OK is being handled.
    app->GetRegistryInfo()->m_bVerifyOnSend = true;
    ui.answerMessage(fw::IdNo);
    openSheet(0, [](CCfgPropertySheet& s) {
        edit(s, 0, 106)->setText("Never sent");
        s.pressButton(fw::IdOk);
    });
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Do you want to send the modifications to the network element?");
    EXPECT_EQ(node("k:4,2,0"), before);
    // GetNodeName gives the program's own copy, so both sides are checked: the node was not
    // written, and the edit did not stay behind in the program.
    std::string name;
    app->GetNodePtr()->GetNodeName(name);
    EXPECT_EQ(name, before);
    EXPECT_FALSE(item(0, 1001)->IsModified());
}

TEST_F(IdentificationFlow, NodeWithoutInstallationDateGetsTheDefaultWrittenAtOk) {
    // 1970-01-01 with 00:00:00 counts as a date that was not set. The page shows 1990-01-01
    // instead, and OK writes it although the user touched nothing; the time is midnight before and
    // after.
    link.node().setValue("k:4,21,1,0", "1970-01-01");
    link.node().setValue("k:4,21,2,0", "00:00:00");
    openSheet(0, [](CCfgPropertySheet& s) {
        s.setActivePage(2);
        auto* date = s.page(2)->control<QDateTimeEdit>(307);
        EXPECT_EQ(date->date(), QDate(1990, 1, 1));
        EXPECT_EQ(s.page(2)->itemText(180), "1990-01-01");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(node("k:4,21,1,0"), "1990-01-01");
    EXPECT_EQ(node("k:4,21,2,0"), "00:00:00");
}

TEST_F(IdentificationFlow, PickingADateChangesOnlyTheDateText) {
    link.node().setValue("k:4,21,1,0", "2015-06-30");
    link.node().setValue("k:4,21,2,0", "12:34:56");
    openSheet(kOrvu, [](CCfgPropertySheet& s) {
        s.setActivePage(2);
        // Picker 305 and text item 115 carry the date, picker 306 and text item 116 the time.
        // Moving the date picker has to rewrite 115 alone.
        s.page(2)->control<QDateTimeEdit>(305)->setDate(QDate(2020, 2, 29));
        EXPECT_EQ(s.page(2)->itemText(115), "2020-02-29");
        EXPECT_EQ(s.page(2)->itemText(116), "12:34:56");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(node("k:4,21,1,0", kOrvu), "2020-02-29");
    EXPECT_EQ(node("k:4,21,2,0", kOrvu), "12:34:56");
}

TEST_F(IdentificationFlow, TimePickerShowsTheNodesTimeAndATouchSendsOnlyTheTime) {
    link.node().setValue("k:4,21,1,0", "2015-06-30", kOrvu);
    link.node().setValue("k:4,21,2,0", "12:34:56", kOrvu);
    // Drops the commands sent while connecting, so the count at the end sees only what this sheet
    // sent.
    link.node().clearReceived();
    openSheet(kOrvu, [](CCfgPropertySheet& s) {
        s.setActivePage(2);
        auto* time = s.page(2)->control<QDateTimeEdit>(306);
        EXPECT_EQ(time->time(), QTime(12, 34, 56));
        EXPECT_EQ(s.page(2)->control<QDateTimeEdit>(305)->date(), QDate(2015, 6, 30));
        time->setTime(QTime(23, 5, 0));
        // Read back right after setting, to show that the page's own update does not return the
        // picker to the node's old time.
        EXPECT_EQ(time->time(), QTime(23, 5, 0));
        EXPECT_EQ(s.page(2)->itemText(116), "23:05:00");
        EXPECT_EQ(s.page(2)->itemText(115), "2015-06-30");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(node("k:4,21,2,0", kOrvu), "23:05:00");
    EXPECT_EQ(node("k:4,21,1,0", kOrvu), "2015-06-30");
    const auto sent = link.node().received();
    // A date write starts with k:4,21,1,1, and a time write with k:4,21,2,1, so the two can be
    // told apart. A date nobody touched must not be sent along with the time.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& t) { return t.rfind("k:4,21,1,1,", 0) == 0; }),
              0);
}

// A date the node gives in another form is shown as such and survives an OK that changed
// something else.
TEST_F(IdentificationFlow, UnreadableNodeDateIsToldAndKeptWhenOnlyTheNameChanged) {
    // The page works with year-month-day texts such as 2015-06-30, so this one gives the date
    // picker nothing to show. The time beside it is readable and is still expected in its own
    // picker.
    link.node().setValue("k:4,21,1,0", "01.01.2026");
    link.node().setValue("k:4,21,2,0", "12:00:00");
    link.node().clearReceived();
    openSheet(0, [](CCfgPropertySheet& s) {
        edit(s, 0, 106)->setText("Pelta East");
        s.setActivePage(2);
        auto* page = dynamic_cast<CInstallationPage*>(s.page(2));
        ASSERT_NE(page, nullptr);
        // isHidden asks for the note's own state, so the result does not depend on whether the
        // sheet around it is on screen.
        EXPECT_FALSE(page->UnreadNote()->isHidden());
        EXPECT_NE(fw::fromQ(page->UnreadNote()->text()).find("\"01.01.2026\""), std::string::npos);
        EXPECT_EQ(page->TimePicker()->time(), QTime(12, 0, 0));
        s.pressButton(fw::IdOk);
    });
    // The unreadable date must not block OK: the name goes out, and the date and time stay as the
    // node gave them.
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(node("k:4,2,0"), "Pelta East");
    EXPECT_EQ(node("k:4,21,1,0"), "01.01.2026");
    EXPECT_EQ(node("k:4,21,2,0"), "12:00:00");
    for (const std::string& t : link.node().received())
        EXPECT_FALSE(t.rfind("k:4,21,1,1,", 0) == 0 || t.rfind("k:4,21,2,1,", 0) == 0) << t;
}

// Text that would break the node command is refused, whether typed or put in at once (a paste).
struct BadText {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int page;
    int control;
    std::string text;
    // The refusal names a character it refuses; others get the binders' range message.
    const char* named = nullptr;
};

class RefusedText : public IdentificationFlow, public ::testing::WithParamInterface<BadText> {};

TEST_P(RefusedText, IsRefusedWithTheBindersMessageAndNothingIsSent) {
    const BadText& c = GetParam();
    ui.answerMessage(fw::IdOk);
    openSheet(kOrvu, [&](CCfgPropertySheet& s) {
        s.setActivePage(c.page);
        QWidget* w = s.page(c.page)->control<QWidget>(c.control);
        if (auto* line = dynamic_cast<QLineEdit*>(w)) {
            line->setText("Typed");
            // A key event goes through the control's key handling, where the comma is dropped.
            // setText skips that path, so the bad text does land in the control and the refusal is
            // left to OK.
            QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
            QApplication::sendEvent(line, &comma);
            EXPECT_EQ(line->text(), QStringLiteral("Typed"));  // the key never lands
            line->setText(fw::toQ(c.text));
        } else if (auto* multi = dynamic_cast<QPlainTextEdit*>(w)) {
            multi->setPlainText(fw::toQ(c.text));
        }
        s.pressButton(fw::IdOk);
        EXPECT_TRUE(s.isVisible());  // stays open on the refused text
        s.pressButton(fw::IdCancel);
    });
    ASSERT_EQ(ui.messages().size(), 1u);
    if (c.named)
        EXPECT_NE(ui.messages()[0].text.find(c.named), std::string::npos) << ui.messages()[0].text;
    else
        EXPECT_EQ(ui.messages()[0].text, CfgCtrlLoadString(IDS_CFGCTRL_OUT_OF_RANGE));
    const auto sent = link.node().received();
    // Looks for both writes, because the cases cover the name as well as the notes.
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& t) {
        return t.rfind("k:4,2,1,", 0) == 0 || t.rfind("k:4,22,1,", 0) == 0;
    }));
}

INSTANTIATE_TEST_SUITE_P(NameAndNotes, RefusedText,
                         ::testing::Values(BadText{"NameComma", 0, 181, "North,South", "A comma (\",\")"},
                                           BadText{"NameLineFeed", 0, 181, "North\nSouth"},
                                           BadText{"NameCarriageReturn", 0, 181, "North\rSouth"},
                                           BadText{"NotesComma", 4, 120, "Rack 4, shelf 2", "A comma (\",\")"}),
                         [](const ::testing::TestParamInfo<BadText>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(IdentificationFlow, SubBlockNameRefusedByTheBinderStaysOutOfTheItem) {
    CQelFe* unit = app->GetNodePtr()->FindFe(static_cast<unsigned>(kOrvu));
    ASSERT_NE(unit, nullptr);
    CQelSb* sb = nullptr;
    // The loop has no break, so the last sub-block that can be identified is the one used.
    for (CQelSb* s : unit->GetSbList())
        if (s && s->IdentficationCapability()) sb = s;
    ASSERT_NE(sb, nullptr);
    const int number = static_cast<int>(sb->GetSbNumber());
    CCfgObject* name = item(kOrvu, CChangeNameDlg::NameItemId("ORVU 19"), number);
    ASSERT_NE(name, nullptr);
    std::string before;
    name->GetValueAsString(before);

    CChangeNameDlg dlg(kOrvu, number, "ORVU 19");
    // Shown modeless, the dialog returns control at once, so the test can call accept itself and
    // look at the dialog between two tries.
    dlg.showModeless();
    ui.answerMessage(fw::IdOk);
    dlg.setItemText(CChangeNameDlg::kName, "");
    dlg.accept();
    ui.answerMessage(fw::IdOk);
    // The first try fails on the empty name, the second on the comma. Each uses up one queued
    // answer, and the dialog must still be open after both, with the item untouched.
    dlg.setItemText(CChangeNameDlg::kName, "Bad,name");
    dlg.accept();
    EXPECT_FALSE(dlg.isFinished());
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "The name can not be empty.");
    EXPECT_EQ(ui.messages()[0].flags & fw::kIconMask, fw::kIconError);
    dlg.reject();
    std::string after;
    name->GetValueAsString(after);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(name->IsModified());
}

TEST_F(IdentificationFlow, OfflineEditsAreSavedInTheNodeFileAndSurviveReopening) {
    // The process id keeps test programs that run side by side from sharing one file.
    const fs::path file = fs::temp_directory_path() / ("h16_offline_" + std::to_string(::getpid()) + ".nod");
    fs::remove(file);
    // The node as read over the connection is saved first, so the offline part starts from a file
    // with the same units.
    ASSERT_TRUE(CFioFileNode(app->GetModel()).Save(file.string()));
    connection().Disconnect();
    ui.answerFile(file.string());
    ASSERT_TRUE(app->GetMainFrame()->Execute(32218));
    // State 1 is a node file opened offline, 2 a live connection, and 0 neither of them.
    ASSERT_EQ(app->GetConnectionState(), 1);
    link.node().clearReceived();

    openSheet(0, [](CCfgPropertySheet& s) {
        edit(s, 0, 106)->setText("Offline North");
        s.pressButton(fw::IdOk);
    });
    openSheet(kOrvu, [](CCfgPropertySheet& s) {
        s.setActivePage(4);
        s.page(4)->control<QPlainTextEdit>(120)->setPlainText("Saved offline");
        s.pressButton(fw::IdOk);
    });
    EXPECT_TRUE(link.node().received().empty());  // nothing went to the node
    // Offline the item keeps its changed mark after OK, because no node has taken the value; over
    // a connection the same item loses the mark once it is written.
    EXPECT_TRUE(item(0, 1001)->IsModified());
    // 32153 saves to the open file, 32155 closes it, and 32218 opens the file queued with
    // answerFile. The save has to come before the close, or the close would have unsaved edits to
    // ask about.
    ASSERT_TRUE(app->GetMainFrame()->Execute(32153));
    // Saved: closing asks nothing (the scripted user has no answer for a question).
    ASSERT_TRUE(app->GetMainFrame()->Execute(32155));
    ASSERT_EQ(app->GetConnectionState(), 0);

    ui.answerFile(file.string());
    ASSERT_TRUE(app->GetMainFrame()->Execute(32218));
    ASSERT_EQ(app->GetConnectionState(), 1);
    std::string name, notes;
    app->GetNodePtr()->GetNodeName(name);
    EXPECT_EQ(name, "Offline North");
    item(kOrvu, 1057)->GetValueAsString(notes);
    EXPECT_EQ(notes, "Saved offline");
    // A handler instead of one queued answer covers closing with and without a question: any
    // question gets No.
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdNo); });
    ASSERT_TRUE(app->GetMainFrame()->Execute(32155));
    fs::remove(file);
}

// A near node whose indoor unit manages the far end of hop 1.
class FarIdentificationFlow : public IdentificationFlow {
protected:
    void prepareNode(sim::SimNode& node) override {
        // The text given to the layout holds both parts, and the two values set after it repeat
        // them singly, so the node's answers agree with each other. All of this is in place before
        // the program connects.
        familytest::PeltaLayout(node, false, "OVU190003 C5");
        node.setValue("k:4,20,4", "OVU190003");
        node.setValue("k:4,20,5", "C5");
    }
};

TEST_F(FarIdentificationFlow, FarNodeNameAndFarUnitNotesAreWrittenThroughTheFarEndWrapper) {
    ASSERT_NE(FindFarNodeOfHop(1), nullptr);
    // A far end is addressed as kHopBase plus its hop number, so kHopBase + 1 is the far end of
    // hop 1. It shares the number range of the function with the near node's units, which are
    // small numbers such as kOrvu.
    EXPECT_TRUE(CanOpenUnitSheet(kHopBase + 1, 1));
    EXPECT_FALSE(CanOpenUnitSheet(kHopBase, 0));
    link.node().clearReceived();
    tesktest::ModalWatch<fw::PropertySheet> watch([](fw::PropertySheet& s) {
        tesktest::actAndClose(s, [&] {
            ASSERT_GE(s.pageCount(), 2);
            EXPECT_NE(dynamic_cast<CFarNodeIdPage*>(s.page(0)), nullptr);
            s.page(0)->control<QLineEdit>(106)->setText("Far East");
            // The far node's own page comes first and the far unit's page second. The cast proves
            // that order before the unit page's controls are used.
            auto* iu = dynamic_cast<CFarIdentPage*>(s.page(1));
            ASSERT_NE(iu, nullptr);
            EXPECT_EQ(iu->m_nKey, 1537);
            EXPECT_EQ(iu->title(), "IUA:ORVU 19");
            s.setActivePage(1);
            iu->control<QPlainTextEdit>(378)->setPlainText("Far rack");
            s.pressButton(fw::IdOk);
        });
    });
    OpenUnitSheet(kHopBase + 1, 1);
    EXPECT_EQ(watch.count(), 1);
    EXPECT_EQ(link.farNode(1).value("k:4,2,0").value_or(""), "Far East");
    EXPECT_EQ(link.farNode(1).value("k:4,22,0", 1).value_or(""), "Far rack");
    const auto sent = link.node().received();
    // Commands for the far node travel inside a k:20 command of the near node. For hop 1 the
    // wrapper starts with k:20,1,1, and the far node's own write is searched for anywhere behind
    // it. Together with the far node's new value this proves the road taken, not just the result.
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string& t) {
        return t.rfind("k:20,1,1,", 0) == 0 && t.find("k:4,2,1,Far East") != std::string::npos;
    })) << sent.size();
}

// A hop that went down since the far end was read: the far sheet's first far read waits once, then the
// near node says the hop is down; no page asks the far node again, and each page's list says the hop is
// down, never that the node does not answer. With the hop back up, the sheet reads the far end again.
TEST_F(FarIdentificationFlow, AFarSheetOverAHopThatWentDownWaitsOnceAndSaysSo) {
    ASSERT_NE(FindFarNodeOfHop(1), nullptr);
    // Opens the far sheet, visits its pages and returns how many different far commands the near
    // node received. What the user is told, in result lists or in message boxes, is gathered in
    // shown.
    const auto open = [&](std::vector<std::string>& shown) {
        tesktest::ModalWatch<CPrgsResultDlg> result(noteResultList(shown));
        ui.onMessage([&](const fw::MessageRequest& r) {
            shown.push_back(r.text);
            return int(fw::IdOk);
        });
        tesktest::ModalWatch<fw::PropertySheet> watch([](fw::PropertySheet& s) {
            tesktest::actAndClose(s, [&] {
                // Activating each page gives every one of them its chance to read from the far end
                // or to report why it can't.
                for (int i = 0; i < s.pageCount(); ++i) s.setActivePage(i);
                s.pressButton(fw::IdCancel);
            });
        });
        link.node().clearReceived();
        OpenUnitSheet(kHopBase + 1, 1);
        EXPECT_EQ(watch.count(), 1);
        const auto sent = link.node().received();
        // The far reads asked (the link repeats one once before it gives up).
        std::set<std::string> far;
        for (const std::string& c : sent)
            if (c.rfind("k:20,1,1,", 0) == 0) far.insert(c);
        return far.size();
    };
    // Set only after connecting, so the program still knows the far end and opens its sheet.
    link.node().setValue("hop.1.down", "1");
    std::vector<std::string> shown;
    // One distinct command: the first read finds the hop down, and the pages after it do not ask
    // again.
    EXPECT_EQ(open(shown), 1u);
    std::string said;
    for (const std::string& line : shown) said += line + "\n";
    EXPECT_EQ(said.find("does not answer"), std::string::npos) << said;
    EXPECT_NE(said.find("Hop 1 far end | the hop is down"), std::string::npos) << said;
    link.node().setValue("hop.1.down", "0");
    // The second opening must be judged by its own texts. More than one read then shows that the
    // earlier failure is not held against a hop that is up again.
    shown.clear();
    EXPECT_GT(open(shown), 1u);
    said.clear();
    for (const std::string& line : shown) said += line + "\n";
    EXPECT_EQ(said.find("hop is down"), std::string::npos) << said;
}

// A far end managed by a VAMO module has no node page; its interface unit's notes go out as a data
// block, which the module keeps whole (line breaks too), and a new opening reads them back.
class VamoFarIdentification : public IdentificationFlow {
public:
    VamoFarIdentification() : IdentificationFlow("far_types") {}
};

TEST_F(VamoFarIdentification, TheInterfaceUnitsNotesReachTheModuleWholeAndReadBack) {
    constexpr int kVamoHop = 4;
    ASSERT_NE(FindFarNodeOfHop(kVamoHop), nullptr);
    // Gives the notes control, or null if the first page is not the expected unit page, so both
    // callers test the result. The unit's page is page 0 here because no node page stands before
    // it.
    const auto notesPage = [](fw::PropertySheet& s) -> QPlainTextEdit* {
        auto* iu = dynamic_cast<CFarIdentPage*>(s.page(0));
        if (!iu || iu->title() != "2:VAMO") return nullptr;
        s.setActivePage(0);
        return iu->control<QPlainTextEdit>(378);
    };
    {
        // This watch ends with its block, so it does not also act on the second opening further
        // down, where the notes are only read.
        tesktest::ModalWatch<fw::PropertySheet> edit([&](fw::PropertySheet& s) {
            tesktest::actAndClose(s, [&] {
                QPlainTextEdit* notes = notesPage(s);
                ASSERT_NE(notes, nullptr);
                EXPECT_EQ(notes->toPlainText().toStdString(), "FACTORY SETTING");
                notes->setPlainText("Rack 7 row 2\nspare");
                s.pressButton(fw::IdOk);
            });
        });
        OpenUnitSheet(kHopBase + kVamoHop, 1);
        ASSERT_EQ(edit.count(), 1);
    }
    // One line break in the control is two line feeds in the module. The second opening has to
    // turn the pair back into a single break, or the notes would grow each time they are read and
    // sent again.
    EXPECT_EQ(link.farNode(kVamoHop).value("k:4,22,0", 1).value_or("<none>"), "Rack 7 row 2\n\nspare");
    std::vector<std::string> unsent;
    app->GetNodePtr()->UnsentEdits(&unsent);
    // front() is evaluated only when the check fails, and then the list has at least one entry.
    EXPECT_TRUE(unsent.empty()) << unsent.front();
    std::string shown;
    tesktest::ModalWatch<fw::PropertySheet> again([&](fw::PropertySheet& s) {
        tesktest::actAndClose(s, [&] {
            // If the notes control is not found, the text stays empty and the comparison after the
            // sheet fails.
            if (QPlainTextEdit* notes = notesPage(s)) shown = notes->toPlainText().toStdString();
            s.pressButton(fw::IdCancel);
        });
    });
    OpenUnitSheet(kHopBase + kVamoHop, 1);
    ASSERT_EQ(again.count(), 1);
    EXPECT_EQ(shown, "Rack 7 row 2\nspare");
}

// The identification sheet names its hop; hop 0, or a link that is down, opens nothing.
TEST_F(FarIdentificationFlow, TheFarEndIdentificationSheetIsTitledByItsHop) {
    std::string title;
    tesktest::ModalWatch<fw::PropertySheet> watch([&](fw::PropertySheet& s) {
        title = s.windowTitle().toStdString();
        s.pressButton(fw::IdCancel);
    });
    OpenUnitSheet(kHopBase + 1, 1);
    ASSERT_EQ(watch.count(), 1);
    EXPECT_EQ(title, "Far-end Identification - " + FormatHopLabel(FindFarNodeOfHop(1)));
    // An empty label would let the title check above pass without the title naming any hop.
    EXPECT_FALSE(FormatHopLabel(FindFarNodeOfHop(1)).empty());
    // kHopBase stands for hop 0, and kHopBase - 1 lies below the hop numbers. The watch is still
    // active, so its count would rise if either call opened a sheet.
    OpenHopSheet(kHopBase, 1);
    OpenHopSheet(kHopBase - 1, 1);
    EXPECT_EQ(watch.count(), 1);
}

TEST_F(FarIdentificationFlow, IndoorUnitWithReleaseSupportShowsTheReleaseWhileConnected) {
    openSheet(kOrvu, [](CCfgPropertySheet& s) {
        s.setActivePage(1);
        auto* product = dynamic_cast<COrvuIdPage2*>(s.page(1));
        ASSERT_NE(product, nullptr);
        EXPECT_TRUE(product->m_bReleaseSupported);
        // An ASSERT, because the bound item is dereferenced right after it.
        ASSERT_TRUE(product->IsBound(439));
        EXPECT_EQ(product->BoundItem(439)->GetGUID(), 1613u);
        // Asked relative to the page, so the answer does not depend on whether the sheet itself is
        // on screen.
        EXPECT_TRUE(product->control<QWidget>(439)->isVisibleTo(product));
        // Controls 115 and 409 are compared with m_bMac, not with a fixed answer: both must follow
        // the flag, whichever way it is set.
        EXPECT_EQ(product->IsBound(115), product->m_bMac);
        EXPECT_EQ(product->control<QWidget>(409)->isVisibleTo(product), product->m_bMac);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(FarIdentificationFlow, OpenModeListsTheHopAndDoubleClickOnTheRootOpensTheNodeSheet) {
    // The second argument picks the mode: 0 opens sheets from the tree and stays open, 1 lets the
    // user choose one unit and then finishes.
    CSelectObjDlg dlg(nullptr, 0);
    dlg.SetSheetMode(1);
    dlg.showModeless();
    CQelFarNode* far = FindFarNodeOfHop(1);
    ASSERT_NE(far, nullptr);
    if (far->GetHop()) {
        ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 2);
        QTreeWidgetItem* hop = dlg.Tree()->topLevelItem(1);
        EXPECT_EQ(hop->text(0), QStringLiteral("Radio hop, Tarvex1"));
        // The row carries the same number that OpenUnitSheet takes for this far end.
        EXPECT_EQ(dlg.Tree()->itemData(hop), static_cast<std::uintptr_t>(kHopBase + 1));
    } else {
        // Without its hop object the far node has no label and is not offered.
        EXPECT_EQ(dlg.Tree()->topLevelItemCount(), 1);
    }
    QTreeWidgetItem* root = dlg.Tree()->topLevelItem(0);
    std::vector<std::string> titles;
    // In place before the double click, because the node's sheet opens and closes while the signal
    // is being emitted.
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        titles.push_back(fw::fromQ(s.windowTitle()));
        s.pressButton(fw::IdCancel);
    });
    dlg.Tree()->setCurrentItem(root);
    emit dlg.Tree()->itemDoubleClicked(root, 0);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].find("Pelta North Identification"), 0u);
    EXPECT_FALSE(dlg.isFinished());  // open mode stays open over its sheets
    dlg.reject();
    // Open mode chooses no unit, so the result is still -1 after the sheets were shown.
    EXPECT_EQ(dlg.m_nSelectedUnit, -1);
}

// Unit labels end with the unit's name, as long as the node gives it.
class LongNameSelection : public FarIdentificationFlow {
protected:
    void prepareNode(sim::SimNode& node) override {
        FarIdentificationFlow::prepareNode(node);
        // Set after the base has laid out the node, so this long name is the one that stands when
        // the program connects.
        node.setValue("k:4,2,0", "Radio North Hill Top Relay Station");
    }
};

TEST_F(LongNameSelection, TreeShowsEveryLabelWhole) {
    CSelectObjDlg dlg(nullptr, 0);
    dlg.SetSheetMode(1);
    dlg.showModeless();
    fw::TreeView* tree = dlg.Tree();
    // Every branch is opened first, so the deeper rows are part of what the tree has to fit.
    tree->expandAll();
    const QFontMetrics fm(tree->font());
    int items = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++items) {
        // A top row has depth 1, and its text already starts one indentation in. With an
        // indentation of 20 and a text 150 wide, a row at depth 2 needs 2 * 20 + 150 = 190.
        int depth = 1;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        EXPECT_GE(tree->viewport()->width(),
                  depth * tree->indentation() + fm.horizontalAdvance((*it)->text(0)))
            << (*it)->text(0).toStdString();
    }
    // Without a lower limit, a tree with no rows would pass the loop above.
    EXPECT_GT(items, 3);
    dlg.reject();
}

TEST_F(IdentificationFlow, BusOfARadioSlotFollowsTheSlotAndTheOperatingMode) {
    CQelNe* ne = app->GetNodePtr();
    // Slot 23 shows the part the mode plays: bus 1 in mode 1, but bus 2 in modes 0 and 2. Slot 7
    // belongs to no radio bus and gives -1.
    const struct {
        unsigned char slot;
        unsigned mode;
        int bus;
    } cases[] = {{22, 0, 1}, {23, 1, 1}, {23, 0, 2}, {23, 2, 2}, {49, 0, 3}, {50, 2, 4}, {7, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(BusOfRadioSlot(ne, c.slot, c.mode), c.bus) << int(c.slot) << "/" << c.mode;
    // The arguments come as name, type, prefix, while the label reads prefix, type, name.
    EXPECT_EQ(FormatUnitLabel("Main", "ORVU 19", "IUA"), "IUA: ORVU 19, Main");
}

TEST_F(IdentificationFlow, SettingsStayClosedUntilTheirSheetsExist) {
    // Without the settings sheets' builder only identifications open.
    const auto builder = tesk::nodeSettingsSeams().unitSettingsSheet;
    ASSERT_TRUE(builder);
    tesk::nodeSettingsSeams().unitSettingsSheet = {};
    EXPECT_FALSE(CanOpenUnitSheet(kOrvu, 0));
    // The equipment view's hook has to agree with the direct call, or its popup would offer a
    // sheet that can't open.
    EXPECT_FALSE(CEqvView::CanOpenUnitSheet()(kOrvu, 0));
    tesk::nodeSettingsSeams().unitSettingsSheet = builder;
    EXPECT_TRUE(CanOpenUnitSheet(kOrvu, 0));
    EXPECT_TRUE(CanOpenUnitSheet(kOrvu, 1));
    EXPECT_TRUE(CanOpenUnitSheet(0, 1));
    EXPECT_FALSE(CanOpenUnitSheet(-1, 1));
    EXPECT_TRUE(CanOpenUnitSheet(kHopBase, 1));
    EXPECT_TRUE(app->GetMainFrame()->Query(32114).enabled());
    EXPECT_TRUE(app->GetMainFrame()->Query(32119).enabled());
    // The equipment view's popup asks the same and opens the same sheets.
    ASSERT_TRUE(CEqvView::CanOpenUnitSheet());
    EXPECT_TRUE(CEqvView::CanOpenUnitSheet()(kOrvu, 0));
    EXPECT_TRUE(CEqvView::CanOpenUnitSheet()(kOrvu, 1));
    tesktest::ModalWatch<CCfgPropertySheet> watch([](CCfgPropertySheet& s) { s.pressButton(fw::IdCancel); });
    CEqvView::OpenUnitSheet()(kOrvu, 1);
    EXPECT_EQ(watch.count(), 1);
}

TEST_F(IdentificationFlow, SelectionTreeListsUnitsUnderTheNodeAndHonoursTheTypeFilter) {
    // The dialog is given a pointer to this list, so the list is declared first and outlives the
    // dialog.
    const std::vector<std::string> radios{"ZentriVantor", "Cordane", "PolviVantor"};
    CSelectObjDlg dlg(nullptr, 1);
    dlg.SetTypeFilter(&radios);
    dlg.SetRootNotSelectable(true);
    dlg.showModeless();
    QTreeWidgetItem* root = dlg.Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("Network element"));
    EXPECT_EQ(dlg.Tree()->topLevelItemCount(), 1);  // no hops in selection mode
    ASSERT_GE(root->childCount(), 1);
    for (int i = 0; i < root->childCount(); ++i) {
        const std::string label = fw::fromQ(root->child(i)->text(0));
        // "Vantor" matches both ZentriVantor and PolviVantor, so two searches cover the three
        // types of the filter.
        EXPECT_TRUE(label.find("Vantor") != std::string::npos || label.find("Cordane") != std::string::npos)
            << label;
    }
    dlg.Tree()->setCurrentItem(root);
    EXPECT_EQ(dlg.Tree()->selectedItem(), nullptr);  // the root can't be chosen
    // After the root was turned down, a unit row is selected. accept then has to hand that row's
    // number to m_nSelectedUnit, and the number must be above 0, since 0 is the node.
    dlg.Tree()->selectItem(root->child(0));
    dlg.accept();
    EXPECT_TRUE(dlg.isFinished());
    EXPECT_EQ(dlg.m_nSelectedUnit, static_cast<int>(dlg.Tree()->itemData(root->child(0))));
    EXPECT_GT(dlg.m_nSelectedUnit, 0);
}

// Every unit type of the simulated node binds its own identification items and shows the groups it has.
struct UnitCase {
    const char* type;
    int fe;
    // GUID of the item expected behind control 180; nameItem is the one behind control 181, the
    // field the user edits.
    unsigned typeItem;
    unsigned nameItem;
    // Whether the product page shows control 226 and binds control 103; the two go together.
    bool software;
    // Whether the title names a slot, which the test recognizes by the title's single comma.
    bool slotInTitle;
};

class UnitIdentification : public IdentificationFlow, public ::testing::WithParamInterface<UnitCase> {
public:
    UnitIdentification() : IdentificationFlow("pelta_units") {}
};

TEST_P(UnitIdentification, BindsTheItemsOfItsTypeAndShowsItsGroups) {
    const UnitCase& c = GetParam();
    std::string type;
    // Checked before the sheet opens: with another type at this number, the item checks would fail
    // for a misleading reason.
    app->GetNodePtr()->GetFeType(static_cast<unsigned>(c.fe), type);
    ASSERT_EQ(type, c.type);
    openSheet(c.fe, [&](CCfgPropertySheet& s) {
        ASSERT_EQ(s.pageCount(), 5);
        const std::string title = fw::fromQ(s.windowTitle());
        EXPECT_EQ(std::count(title.begin(), title.end(), ','), c.slotInTitle ? 1 : 0) << title;
        auto* general = dynamic_cast<CIdBindingPage*>(s.page(0));
        ASSERT_NE(general, nullptr);
        ASSERT_NE(general->BoundItem(180), nullptr);
        EXPECT_EQ(general->BoundItem(180)->GetGUID(), c.typeItem);
        ASSERT_NE(general->BoundItem(181), nullptr);
        EXPECT_EQ(general->BoundItem(181)->GetGUID(), c.nameItem);
        // What the page shows is what the node holds.
        EXPECT_EQ(fw::fromQ(edit(s, 0, 181)->text()), link.node().value("k:4,2,0", c.fe).value_or(""));
        s.setActivePage(1);
        auto* product = dynamic_cast<CIdBindingPage*>(s.page(1));
        EXPECT_EQ(product->control<QWidget>(226)->isVisibleTo(product), c.software);
        EXPECT_EQ(product->IsBound(103), c.software);
        s.setActivePage(3);
        auto* names = dynamic_cast<COrvuIdPage4*>(s.page(3));
        ASSERT_NE(names, nullptr);
        EXPECT_GE(names->List()->topLevelItemCount(), 1);
        // No row has been chosen yet, so there is nothing to rename and the button is off.
        EXPECT_FALSE(names->control<QWidget>(COrvuIdPage4::kEdit)->isEnabled());
        s.pressButton(fw::IdCancel);
    });
}

// Types can share items: TORM and AUX both use 1452 and 1453, ZentriVantor and Cordane both 1091
// and 1092. TORM and AUX still differ in the software group, so a page can't be judged by its
// GUIDs alone.
INSTANTIATE_TEST_SUITE_P(Types, UnitIdentification,
                         ::testing::Values(UnitCase{"4x2M", 2, 1070, 1071, false, true},
                                           UnitCase{"TORM", 3, 1452, 1453, true, true},
                                           UnitCase{"TV", 4, 1239, 1240, false, true},
                                           UnitCase{"ZentriVantor", 5, 1091, 1092, true, false},
                                           UnitCase{"PolviVantor", 6, 1121, 1122, true, false},
                                           UnitCase{"16x2M", 7, 1217, 1196, false, true},
                                           UnitCase{"AUX", 8, 1452, 1453, false, true},
                                           UnitCase{"DAV", 12, 1285, 1286, false, false},
                                           UnitCase{"Cordane", 13, 1091, 1092, true, false}),
                         [](const ::testing::TestParamInfo<UnitCase>& i) {
                             return tesktest::caseName(i.param.type);
                         });

TEST_F(IdentificationFlow, NodeSheetListsTheNodesSubBlocksAndRenamesOneThroughTheSheet) {
    link.node().clearReceived();
    // OnEdit runs the rename dialog while the sheet is open, so this watch has to be in place
    // before the sheet is.
    tesktest::ModalWatch<CChangeNameDlg> rename([](CChangeNameDlg& d) {
        d.setItemText(CChangeNameDlg::kName, "Uplink");
        d.accept();
    });
    openSheet(0, [](CCfgPropertySheet& s) {
        s.setActivePage(3);
        auto* names = dynamic_cast<COrvuIdPage4*>(s.page(3));
        ASSERT_NE(names, nullptr);
        QTreeWidget* list = names->List();
        ASSERT_GE(list->topLevelItemCount(), 1);
        // A list without sub-blocks holds this one text row, which can't be renamed. The sheet is
        // cancelled, no rename dialog is counted, and the test is then skipped instead of failed.
        if (list->topLevelItem(0)->text(0) == QStringLiteral("Empty list")) {
            s.pressButton(fw::IdCancel);
            return;
        }
        list->setCurrentItem(list->topLevelItem(0));
        EXPECT_TRUE(names->control<QWidget>(COrvuIdPage4::kEdit)->isEnabled());
        names->OnEdit();
        // The list shows the new name as soon as the rename dialog has closed, before the sheet's
        // OK.
        EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Uplink"));
        s.pressButton(fw::IdOk);
    });
    if (rename.count() == 0) GTEST_SKIP() << "the simulated node shows no named sub-block";
    const auto sent = link.node().received();
    // The start and the end of the command are tested separately, so the check holds for whichever
    // sub-block stands first in the list.
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string& t) {
        return t.rfind("k:4,4,", 0) == 0 && t.find(",1,Uplink") != std::string::npos;
    }));
}

// An interface whose type the node did not give: its rename dialog says so, as the list does, never
// the type the program starts with.
TEST_F(IdentificationFlow, RenamingAnInterfaceWhoseTypeWasNotReadSaysSo) {
    CQelFe* unit = app->GetNodePtr()->FindFe(static_cast<unsigned>(kOrvu));
    ASSERT_NE(unit, nullptr);
    for (CQelSb* sb : unit->GetSbList())
        if (CCfgObject* type = sb ? item(kOrvu, 1047, static_cast<int>(sb->GetSbNumber())) : nullptr) {
            // Forgets the type in both ways: the item is due to be read again, and the value it
            // has counts as unknown. Null entries and sub-blocks without a type item are passed
            // over by the condition above.
            type->ResetRead();
            type->SetValueUnknown(true);
        }
    // Injected after connecting and before the sheet opens, so the new attempt to read the types
    // is refused and they stay unknown.
    link.node().injectFault("k:4,3,", sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::string listed, shown;
    tesktest::ModalWatch<CChangeNameDlg> rename([&](CChangeNameDlg& d) {
        shown = d.itemText(CChangeNameDlg::kType);
        d.reject();
    });
    openSheet(kOrvu, [&](CCfgPropertySheet& s) {
        s.setActivePage(3);
        auto* names = dynamic_cast<COrvuIdPage4*>(s.page(3));
        ASSERT_NE(names, nullptr);
        QTreeWidget* list = names->List();
        ASSERT_GE(list->topLevelItemCount(), 1);
        list->setCurrentItem(list->topLevelItem(0));
        listed = fw::fromQ(list->topLevelItem(0)->text(1));
        names->OnEdit();
        s.pressButton(fw::IdCancel);
    });
    // One list of failures for the whole visit: the names page and the rename dialog do not each
    // bring up their own.
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(rename.count(), 1);
    EXPECT_EQ(listed, "Not read");
    EXPECT_EQ(shown, "Not read");
}

}  // namespace

namespace {

// The selection dialog as the user meets it: the row shown selected works, a double click only
// chooses, Help opens the help window at the dialog's topic.
TEST_F(IdentificationFlow, SelectObjectStartsOnTheNodeKeepsTheTreeAndOpensItsHelp) {
    CSelectObjDlg dlg(nullptr, 1);
    dlg.showModeless();
    QTreeWidgetItem* root = dlg.Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    // The node's row is selected without a click, which is why OK is enabled from the start.
    EXPECT_EQ(dlg.Tree()->selectedItem(), root);
    EXPECT_TRUE(dlg.control<QPushButton>(fw::IdOk)->isEnabled());

    // The tree leaves its rows as they are on a double click; the dialog takes the row.
    EXPECT_FALSE(dlg.Tree()->expandsOnDoubleClick());
    // The starting state is an ASSERT, because a row that was closed all along would make the
    // check after the double click worthless.
    ASSERT_TRUE(root->isExpanded());
    emit dlg.Tree()->itemDoubleClicked(root, 0);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(dlg.isFinished());
    // 0 is the node itself, a real choice; a dialog in which nothing was chosen gives -1.
    EXPECT_EQ(dlg.m_nSelectedUnit, 0);

    ASSERT_NE(fw::HelpSystem::installed(), nullptr);
    // The double click has finished the first dialog, so Help is tried on a new one, this time in
    // open mode.
    CSelectObjDlg other(nullptr, 0);
    other.showModeless();
    other.control<QPushButton>(CSelectObjDlg::kHelpButton)->click();
    fw::HelpWindow* help = fw::HelpSystem::installed()->window();
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(fw::HelpSystem::installed()->currentPage().endsWith(QStringLiteral("/select-object.html")));
    EXPECT_NE(help->browser()->toPlainText().indexOf(QStringLiteral("Select Object")), -1);
    help->close();
    other.reject();
}

}  // namespace

namespace {

// Opening the equipment view while connected reads every unit's name item from the node.
// Select Object reads the unit names as it opens: a read the node leaves unanswered, or the user
// cancels, is said, and the list says its names are those read before.
TEST_F(IdentificationFlow, SelectObjectOnASilentNodeSaysTheNamesWereNotRead) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "left unanswered");
        // Names read before are not read again: these are due.
        ASSERT_EQ(NamesDue().size(), 2u);
        // The star silences the node for all commands, not just for the name reads.
        link.node().injectFault("*", sim::Fault::Silence);
        // Time stands still until the progress window was looked at: the read's wait on the node ends
        // only by the press, or, left unanswered, once time runs again from then on.
        clock->clock().setAutoAdvance(false);
        bool cancelEnabled = false;
        int progressShown = 0;
        tesktest::ModalWatch<CPrgsDlg> progress([&](CPrgsDlg& d) {
            ++progressShown;
            cancelEnabled = d.CancelButton() && d.CancelButton()->isEnabled();
            // The button's state is kept in a variable, because the progress window is gone by the
            // time it is checked.
            if (cancel && cancelEnabled) d.CancelButton()->click();
            // With time running again, the wait on the node reaches its limit and the read fails
            // without the user's help.
            if (!cancel) clock->clock().setAutoAdvance(true);
        });
        int listed = 0;
        tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
            listed = d.GetRowCount();
            d.endDialog(fw::IdOk);
        });
        // Cancelling is reported in a message box that opens while the dialog is being shown, so
        // its answer has to be ready before that.
        if (cancel) ui.answerMessage(fw::IdOk);
        // The messages of the first run are still in the list, so only those from this index on
        // belong to the present one.
        const std::size_t toldBefore = ui.messages().size();
        CSelectObjDlg dlg(nullptr, 0);
        dlg.showModeless();
        // Switched on again however the read ended, so that nothing later waits on a stopped
        // clock.
        clock->clock().setAutoAdvance(true);
        EXPECT_GE(progressShown, 1);
        EXPECT_TRUE(cancelEnabled);
        std::vector<std::string> told;
        for (std::size_t i = toldBefore; i < ui.messages().size(); ++i) told.push_back(ui.messages()[i].text);
        if (cancel) {
            // A cancelled read is no failure to be listed: no result rows, just the one message
            // that says it was cancelled.
            EXPECT_EQ(listed, 0);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find("reading it from the node was cancelled"), std::string::npos) << told[0];
        } else {
            // A read left unanswered may be told in the result list or in a message box. Either
            // will do, but saying nothing will not.
            EXPECT_TRUE(listed > 0 || !told.empty()) << "the failed read was not said";
        }
        EXPECT_NE(dlg.itemText(CSelectObjDlg::kPrompt).find("names were not read from the node"), std::string::npos)
            << dlg.itemText(CSelectObjDlg::kPrompt);
        // The list is still offered, under the names read before.
        EXPECT_GT(dlg.Tree()->topLevelItemCount(), 0);
        dlg.reject();
        // Lifts the silence, so the next run and the teardown have a node that answers.
        link.node().clearFaults();
    }
}

TEST_F(IdentificationFlow, EquipmentViewReadsTheUnitNamesWhenItOpens) {
    // The names have to be due before the view opens; names already read would not be asked for
    // again, and the command looked for below would not be sent.
    const std::vector<CCfgObject*> names = NamesDue();
    ASSERT_EQ(names.size(), 2u);
    link.node().clearReceived();
    auto view = std::make_unique<CEqvView>();
    // The view is made here without a frame window, so the test itself makes the call that fills
    // it.
    view->OnInitialUpdate();
    // The status bit shows that both items were filled, and the command found below shows that a
    // name was asked from the node and not taken from memory.
    for (CCfgObject* name : names) EXPECT_TRUE(name->GetStatusBits() & CFG_STATUS_READ);
    const auto sent = link.node().received();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "k:4,2,0"), sent.end());
    view.reset();
}

}  // namespace
