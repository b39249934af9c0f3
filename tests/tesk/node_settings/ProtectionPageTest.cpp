// The operation mode page of nodes with deferred protection items: the choices a node's hardware
// allows, the current values shown, the checker, the reset question and the offline copies.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <memory>
#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "CfgItems/CfgList.h"
#include "NodeModel/QelNe.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NeSheet.h"
#include "node-settings/OperationModePage.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "node-settings/ProtectionPage.h"
#include "node-settings/UnitSheets.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/frame/ApwFrameWnd.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace fs = std::filesystem;

namespace {

using tesk::protection::Capabilities;

TEST(ProtectionChoices, ByNodeTypeAndFeature) {
    const struct {
        bool tresk, feature26;
        bool twoIu, diversity;
        std::vector<int> equipment, protectedMethods;
    } cases[] = {
        {true, false, false, true, {1, 2}, {1, 2, 3, 4}},
        {true, true, false, true, {1, 2}, {1, 2, 3, 4}},
        {false, true, true, true, {1, 2, 3}, {1, 2, 3, 4}},
        {false, false, false, false, {1, 2}, {1}},
    };
    for (const auto& c : cases) {
        const Capabilities caps = tesk::protection::CapabilitiesOf(c.tresk, c.feature26);
        EXPECT_EQ(caps.twoIu, c.twoIu) << c.tresk << c.feature26;
        EXPECT_EQ(caps.diversity, c.diversity) << c.tresk << c.feature26;
        EXPECT_EQ(tesk::protection::EquipmentChoices(caps), c.equipment) << c.tresk << c.feature26;
        for (int equipment : {2, 3})
            EXPECT_EQ(tesk::protection::MethodChoices(equipment, caps), c.protectedMethods) << equipment;
        // "Single" leaves only "None".
        EXPECT_EQ(tesk::protection::MethodChoices(1, caps), std::vector<int>{9});
    }
    using Choices = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(tesk::protection::PrimaryOuChoices(2), (Choices{{1, "OU1A"}, {2, "OU2A"}}));
    EXPECT_EQ(tesk::protection::PrimaryOuChoices(3), (Choices{{1, "OU1A"}, {2, "OU1B"}}));
    EXPECT_EQ(tesk::protection::PrimaryOuChoices(1), (Choices{{9, "None"}}));
}

TEST(ProtectionChoices, CurrentPrimaryOuAsShown) {
    const auto name = [](int a) { return a == 9 ? std::string("None") : a == 1 ? "OU1A" : "OU2A/OU1B"; };
    const struct {
        int attribute, iu, ous, method;
        const char* shown;
    } cases[] = {{2, 1, 2, 1, "OU2A"}, {2, 2, 4, 3, "OU1B"}, {2, 1, 1, 1, "None"},
                 {2, 2, 4, 9, "None"}, {1, 2, 4, 1, "OU1A"}, {9, 1, 2, 1, "None"}};
    for (const auto& c : cases)
        EXPECT_EQ(tesk::protection::CurrentPrimaryOuText(c.attribute, c.iu, c.ous, c.method, name), c.shown)
            << c.attribute << " " << c.iu << " " << c.ous << " " << c.method;
}

TEST(ProtectionChoices, ResetQuestionOutcomes) {
    const struct {
        int answer;
        bool apply, reset;
    } cases[] = {{fw::IdYes, true, true}, {fw::IdNo, true, false}, {fw::IdCancel, false, false}};
    for (const auto& c : cases) {
        const auto o = tesk::protection::OutcomeOfAnswer(c.answer);
        EXPECT_EQ(o.apply, c.apply) << c.answer;
        EXPECT_EQ(o.resetRequested, c.reset) << c.answer;
    }
}

class ProtectionFlow : public tesktest::NodeSettingsFlow {
protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installNodeFileCommands();
        connectNode();
        for (const char* key : {"k:6,5,72,200,3,0", "k:6,5,72,200,3,99", "k:6,5,72,200,4,0", "k:6,5,72,200,4,99"})
            link.node().setValue(key, "9");
        link.node().clearReceived();
    }
    void TearDown() override {
        if (!m_file.empty()) fs::remove(m_file);
        tesk::protection::operatingModeQuery() = {};
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        NodeSettingsFlow::TearDown();
    }
    int withPage(const std::function<void(CCfgPropertySheet&, CNESPage1Prot*)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s, find<CNESPage1Prot>(s)); }); });
        tesk::OpenUnitSettingsSheet(0, "");
        return watch.count();
    }
    static std::vector<std::string> texts(QComboBox* box) {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
        return out;
    }
    static void choose(CNESPage1Prot* page, int box, const char* text) {
        auto* b = page->control<QComboBox>(box);
        b->setCurrentIndex(b->findText(QString::fromUtf8(text)));
        if (box == CNESPage1Prot::kEquipmentBox) page->OnSelchangeProtectionEquipment();
        if (box == CNESPage1Prot::kMethodBox) page->OnSelchangeProtectionMethod();
        if (box == CNESPage1Prot::kPrimaryBox) page->OnSelchangePrimaryOu();
    }
    // Saves the node's model to a file, disconnects and opens the file; the file goes at TearDown.
    void openAsFile(const char* stem) {
        m_file = fs::temp_directory_path() / (stem + std::to_string(::getpid()) + ".nod");
        fs::remove(m_file);
        ASSERT_TRUE(CFioFileNode(app->GetModel()).Save(m_file.string()));
        connection().Disconnect();
        ui.answerFile(m_file.string());
        ASSERT_TRUE(app->GetMainFrame()->Execute(32218));
        ASSERT_EQ(app->GetConnectionState(), 1);
    }
    fs::path m_file;
    std::vector<std::string> futureWrites() {
        std::vector<std::string> out;
        for (const auto& t : link.node().received())
            if (t.rfind("k:6,5,72,200,", 0) == 0 && t.compare(t.size() - 2, 2, ",0") != 0 &&
                t.compare(t.size() - 3, 3, ",99") != 0)
                out.push_back(t);
        return out;
    }
};

TEST_F(ProtectionFlow, ChoicesFollowTheEquipmentAndSingleForcesNone) {
    ASSERT_EQ(withPage([](CCfgPropertySheet& s, CNESPage1Prot* page) {
                  ASSERT_NE(page, nullptr);
                  auto* equipment = page->control<QComboBox>(CNESPage1Prot::kEquipmentBox);
                  EXPECT_EQ(texts(equipment).size(), page->Caps().twoIu ? 3u : 2u);
                  EXPECT_EQ(equipment->currentText().toStdString(), "Single");
                  EXPECT_EQ(page->itemText(CNESPage1Prot::kCurrentEquipment), "Single");
                  EXPECT_EQ(page->itemText(CNESPage1Prot::kCurrentMethod), "None");
                  auto* method = page->control<QComboBox>(CNESPage1Prot::kMethodBox);
                  auto* primary = page->control<QComboBox>(CNESPage1Prot::kPrimaryBox);
                  EXPECT_EQ(texts(method), std::vector<std::string>{"None"});
                  EXPECT_FALSE(method->isEnabled());
                  choose(page, CNESPage1Prot::kEquipmentBox, "1IU+2OU Protected");
                  EXPECT_TRUE(method->isEnabled());
                  EXPECT_EQ(texts(method).front(), "HSB");
                  EXPECT_EQ(texts(method).size(), page->Caps().diversity ? 4u : 1u);
                  EXPECT_EQ(texts(primary), (std::vector<std::string>{"OU1A", "OU2A"}));
                  EXPECT_EQ(page->FutureAttr(CNESPage1Prot::kEquipmentItem), 2);
                  choose(page, CNESPage1Prot::kEquipmentBox, "Single");
                  EXPECT_EQ(page->FutureAttr(CNESPage1Prot::kMethodItem), 9);
                  EXPECT_EQ(page->FutureAttr(CNESPage1Prot::kPrimaryItem), 9);
                  EXPECT_FALSE(method->isEnabled());
                  EXPECT_FALSE(primary->isEnabled());
                  s.pressButton(fw::IdCancel);
              }),
              1);
}

TEST_F(ProtectionFlow, UnchangedSettingsAskNothingAndWriteNothing) {
    withPage([](CCfgPropertySheet& s, CNESPage1Prot* page) {
        ASSERT_NE(page, nullptr);
        s.pressButton(fw::IdOk);
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(futureWrites().empty());
}

// The current values as the node runs them: a single node runs no method and has no primary OU, whatever
// its method and primary OU items hold; a protected node shows what they hold.
TEST_F(ProtectionFlow, ASingleNodeShowsNoMethodAndNoPrimaryOuItsItemsHold) {
    const struct {
        const char *equipment, *method, *primary;
        const char *shownMethod, *shownPrimary;
    } cases[] = {{"1", "1", "1", "None", "None"}, {"1", "2", "2", "None", "None"}, {"2", "1", "1", "HSB", "OU1A"}};
    for (const auto& c : cases) {
        link.node().setValue("k:6,5,72,200,2,99", c.equipment);
        link.node().setValue("k:6,5,72,200,3,99", c.method);
        link.node().setValue("k:6,5,72,200,4,99", c.primary);
        withPage([&](CCfgPropertySheet& s, CNESPage1Prot* page) {
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->itemText(CNESPage1Prot::kCurrentMethod), c.shownMethod) << c.equipment << c.primary;
            EXPECT_EQ(page->itemText(CNESPage1Prot::kCurrentPrimary), c.shownPrimary) << c.equipment << c.primary;
            s.pressButton(fw::IdCancel);
        });
    }
}

// The demo node is single and holds a future method and primary OU of its own: its page shows them
// "None", yet OK with no edit on any page of the node's sheet writes nothing to the node.
class DemoNodeSheet : public tesktest::NodeSettingsFlow {
public:
    DemoNodeSheet() : NodeSettingsFlow("demo") {}
};

TEST_F(DemoNodeSheet, OkWithNoEditWritesNothing) {
    std::vector<std::string> afterOk;
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        actAndClose(s, [&] {
            ASSERT_NE(find<CNESPage1Prot>(s), nullptr);
            // Every page shown, so that each has read what it shows.
            for (int i = 0; i < s.pageCount(); ++i) s.setActivePage(i);
            link.node().clearReceived();
            s.pressButton(fw::IdOk);
            EXPECT_FALSE(s.isVisible());
        });
    });
    tesk::OpenUnitSettingsSheet(0, "");
    ASSERT_EQ(watch.count(), 1);
    EXPECT_TRUE(ui.messages().empty()) << ::testing::PrintToString(ui.messages());
    EXPECT_TRUE(link.node().received().empty()) << ::testing::PrintToString(link.node().received());
}

TEST_F(ProtectionFlow, ResetQuestionCancelKeepsTheSheetNoWritesWithoutReset) {
    ui.answerMessage(fw::IdCancel);
    withPage([](CCfgPropertySheet& s, CNESPage1Prot* page) {
        ASSERT_NE(page, nullptr);
        choose(page, CNESPage1Prot::kEquipmentBox, "1IU+2OU Protected");
        s.setActivePage(1);
        s.pressButton(fw::IdOk);
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.activePage(), page);
        EXPECT_FALSE(tesk::CurrentNeChecker()->IsResetRequested());
        s.pressButton(fw::IdCancel);
    });
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("Do you want to reset the indoor unit now?"), std::string::npos);
    EXPECT_TRUE(futureWrites().empty());

    // No: the future values are written, the indoor unit is not reset; the current ones stay.
    ui.clear();
    ui.answerMessage(fw::IdNo);
    withPage([](CCfgPropertySheet& s, CNESPage1Prot* page) {
        ASSERT_NE(page, nullptr);
        choose(page, CNESPage1Prot::kEquipmentBox, "1IU+2OU Protected");
        s.pressButton(fw::IdOk);
        EXPECT_FALSE(s.isVisible());
    });
    ASSERT_FALSE(futureWrites().empty());
    EXPECT_EQ(futureWrites().front(), "k:6,5,72,200,2,2");
    EXPECT_EQ(link.node().value("k:6,5,72,200,2,0").value_or(""), "2");
    EXPECT_EQ(link.node().value("k:6,5,72,200,2,99").value_or(""), "1");
    const auto sent = link.node().received();  // a copy: begin and end of one vector
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& t) { return t == "m:11,2"; }));
}

TEST_F(ProtectionFlow, YesRequestsTheReset) {
    ui.answerMessage(fw::IdYes);
    bool requested = false;
    withPage([&](CCfgPropertySheet& s, CNESPage1Prot* page) {
        ASSERT_NE(page, nullptr);
        choose(page, CNESPage1Prot::kEquipmentBox, "1IU+2OU Protected");
        // The page's own apply: the sheet's other pages have not finished, so nothing is sent yet.
        EXPECT_TRUE(page->onApply());
        requested = tesk::CurrentNeChecker()->IsResetRequested();
        s.pressButton(fw::IdCancel);
    });
    EXPECT_TRUE(requested);
}

TEST_F(ProtectionFlow, CheckerDiffersOnlyForGivenValues) {
    CProtectionEQChecker checker(0);
    checker.Remember();
    CQelNe* ne = app->GetNodePtr();
    auto attr = [ne](unsigned id) {
        auto* l = dynamic_cast<CCfgList*>(ne->SeekCfgObject(0, id, 72, static_cast<unsigned>(-1)));
        return l ? l->GetFenkAttr() : 9;
    };
    const int equipment = attr(1042), method = attr(1043), primary = attr(1044);
    // The station type item is absent: it counts as 9.
    EXPECT_FALSE(checker.Differs(equipment, method, primary, 9));
    EXPECT_FALSE(checker.Differs(-1, -1, -1, -1));
    EXPECT_TRUE(checker.Differs(equipment == 2 ? 1 : 2, -1, -1, -1));
    EXPECT_TRUE(checker.Differs(-1, method == 4 ? 3 : 4, -1, -1));
    EXPECT_TRUE(checker.Differs(-1, -1, -1, 1));
    EXPECT_FALSE(checker.IsChanged());
}

TEST_F(ProtectionFlow, OfflineTheFutureFollowsTheCurrentAndApplyCopiesBack) {
    ASSERT_NO_FATAL_FAILURE(openAsFile("prot_offline_"));
    CQelNe* ne = app->GetNodePtr();
    auto list = [ne](unsigned id) {
        return dynamic_cast<CCfgList*>(ne->SeekCfgObject(0, id, 72, static_cast<unsigned>(-1)));
    };
    ASSERT_NE(list(1440), nullptr);
    ASSERT_NE(list(1042), nullptr);
    list(1440)->SetFenkAttr(2);  // a future value the current does not have
    std::vector<unsigned> modes;
    tesk::protection::operatingModeQuery() = [&](unsigned mode, std::string&) {
        modes.push_back(mode);
        return 0L;
    };
    link.node().clearReceived();
    withPage([](CCfgPropertySheet& s, CNESPage1Prot* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->FutureAttr(CNESPage1Prot::kEquipmentItem), 1);
        choose(page, CNESPage1Prot::kEquipmentBox, "1IU+2OU Protected");
        s.pressButton(fw::IdOk);
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_TRUE(ui.messages().empty());  // no reset question offline
    EXPECT_EQ(list(1042)->GetFenkAttr(), 2);
    EXPECT_EQ(list(1440)->GetFenkAttr(), 2);
    EXPECT_EQ(modes.size(), 1u);
    EXPECT_TRUE(link.node().received().empty());
}

// "Single" on a node file copies "None" to the method and the primary OU like any other choice: the
// file no longer says single equipment with a method and a primary OU.
TEST_F(ProtectionFlow, OfflineSingleCopiesNoneForTheMethodAndThePrimaryOu) {
    ASSERT_NO_FATAL_FAILURE(openAsFile("prot_single_"));
    CQelNe* ne = app->GetNodePtr();
    auto list = [ne](unsigned id) {
        return dynamic_cast<CCfgList*>(ne->SeekCfgObject(0, id, 72, static_cast<unsigned>(-1)));
    };
    // The file holds a protected node: HSB, primary OU1A.
    for (unsigned id : {1042u, 1440u}) list(id)->SetFenkAttr(2);
    for (unsigned id : {1043u, 1044u, 1442u, 1444u}) list(id)->SetFenkAttr(1);
    tesk::protection::operatingModeQuery() = [](unsigned, std::string&) { return 0L; };
    withPage([](CCfgPropertySheet& s, CNESPage1Prot* page) {
        ASSERT_NE(page, nullptr);
        choose(page, CNESPage1Prot::kEquipmentBox, "Single");
        s.pressButton(fw::IdOk);
        EXPECT_FALSE(s.isVisible());
    });
    // Current and future sets alike: single equipment, no method, no primary OU.
    for (unsigned id : {1042u, 1440u}) EXPECT_EQ(list(id)->GetFenkAttr(), 1) << id;
    for (unsigned id : {1043u, 1044u, 1442u, 1444u}) EXPECT_EQ(list(id)->GetFenkAttr(), 9) << id;
}

TEST_F(ProtectionFlow, OfflineModeChangeRefusedByCrossConnectionsKeepsThePage) {
    ASSERT_NO_FATAL_FAILURE(openAsFile("prot_refused_"));
    tesk::protection::operatingModeQuery() = [](unsigned, std::string& why) {
        why = "Tarvex 2 channel 5";
        return -1L;
    };
    ui.answerMessage(fw::IdOk);
    withPage([](CCfgPropertySheet& s, CNESPage1Prot* page) {
        ASSERT_NE(page, nullptr);
        choose(page, CNESPage1Prot::kEquipmentBox, "1IU+2OU Protected");
        s.setActivePage(1);
        s.pressButton(fw::IdOk);
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.activePage(), page);
        s.pressButton(fw::IdCancel);
    });
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("Tarvex 2 channel 5"), std::string::npos);
    CQelNe* ne = app->GetNodePtr();
    EXPECT_EQ(dynamic_cast<CCfgList*>(ne->SeekCfgObject(0, 1042, 72, static_cast<unsigned>(-1)))->GetFenkAttr(), 1);
}

// A node file that lacks the current or the future protection items (the node refused their read
// when it was saved): the page shows them not read, an OK or Cancel without a choice writes none and
// asks the cross-connections about no mode, and a choice writes only what the user chose.
struct FileLackingRow {
    const char* name;
    int lacks;           // 1 the future items, 0 the current ones, -1 none
    const char* choice;  // an equipment the user chooses, or none
    bool ok;             // else Cancel
    const char* after;   // items 1042 1043 1044 1440 1442 1444: value, "?" not read, "*" marked
    int modeQueries;
};

class ProtectionFileLacking : public ProtectionFlow, public ::testing::WithParamInterface<FileLackingRow> {};

TEST_P(ProtectionFileLacking, OnlyTheUsersChoiceBecomesAValue) {
    const FileLackingRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(openAsFile("prot_lacking_"));
    CQelNe* ne = app->GetNodePtr();
    const unsigned ids[6] = {1042, 1043, 1044, 1440, 1442, 1444};
    CCfgList* items[6] = {};
    for (int i = 0; i < 6; ++i) {
        items[i] = dynamic_cast<CCfgList*>(ne->SeekCfgObject(0, ids[i], 72, static_cast<unsigned>(-1)));
        ASSERT_NE(items[i], nullptr) << ids[i];
    }
    // The file's values, none of them the program's first ones: current a protected node with
    // polarisation diversity on OU1A, future a single node; one of the sets lacking.
    const int values[6] = {2, 3, 1, 1, 9, 9};
    for (int i = 0; i < 6; ++i) {
        items[i]->SetFenkAttr(values[i]);
        items[i]->ForgetEdit();
        items[i]->SetValueUnknown(row.lacks == (i >= 3 ? 1 : 0));
    }
    auto state = [&] {
        std::string s;
        for (CCfgList* item : items)
            s += (s.empty() ? "" : " ") + (CfgItemNotRead(item) ? std::string("?") : std::to_string(item->GetFenkAttr())) +
                 (item->IsModified() ? "*" : "");
        return s;
    };
    std::vector<unsigned> modes;
    tesk::protection::operatingModeQuery() = [&](unsigned mode, std::string&) {
        modes.push_back(mode);
        return 0L;
    };
    std::string shown;
    withPage([&](CCfgPropertySheet& s, CNESPage1Prot* page) {
        ASSERT_NE(page, nullptr);
        for (int box : {CNESPage1Prot::kEquipmentBox, CNESPage1Prot::kMethodBox, CNESPage1Prot::kPrimaryBox})
            shown += page->control<QComboBox>(box)->currentIndex() < 0 ? "? " : "set ";
        for (int label : {CNESPage1Prot::kCurrentEquipment, CNESPage1Prot::kCurrentMethod, CNESPage1Prot::kCurrentPrimary})
            shown += "[" + page->itemText(label) + "]";
        if (row.choice) {
            auto* box = page->control<QComboBox>(CNESPage1Prot::kEquipmentBox);
            const int at = box->findText(QString::fromUtf8(row.choice));
            ASSERT_GE(at, 0) << row.choice;
            box->setCurrentIndex(at);
            emit box->activated(at);
        }
        s.pressButton(row.ok ? fw::IdOk : fw::IdCancel);
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_EQ(shown, row.lacks == 0 ? "set set set [Not read][Not read][Not read]"
                                    : std::string(row.lacks == 1 ? "? ? ? " : "set set set ") +
                                          "[1IU+2OU Protected][Polarisation diversity][OU1A]");
    EXPECT_EQ(state(), row.after);
    EXPECT_EQ(static_cast<int>(modes.size()), row.modeQueries);
    EXPECT_TRUE(ui.messages().empty()) << ::testing::PrintToString(ui.messages());
    EXPECT_TRUE(link.node().received().empty());
}

const FileLackingRow kFileLackingRows[] = {
    // Both sets in the file: the future one starts as the current one, and only Cancel leaves it.
    {"BothOk", -1, nullptr, true, "2 3 1 2* 3* 1*", 0},
    {"BothCancel", -1, nullptr, false, "2 3 1 1 9 9", 0},
    {"FuturesOk", 1, nullptr, true, "2 3 1 ? ? ?", 0},
    {"FuturesCancel", 1, nullptr, false, "2 3 1 ? ? ?", 0},
    {"FuturesChoiceOk", 1, "Single", true, "1* 9* 9* 1* 9* 9*", 1},
    {"FuturesChoiceCancel", 1, "Single", false, "2 3 1 ? ? ?", 0},
    {"FuturesSameChoiceOk", 1, "1IU+2OU Protected", true, "2 3 1 2* ? ?", 0},
    {"CurrentsOk", 0, nullptr, true, "? ? ? 1 9 9", 0},
    // A protected equipment runs no method "None": the page offers HSB on OU1A, shown to the user.
    {"CurrentsChoiceOk", 0, "1IU+2OU Protected", true, "2* 1* 1* 2* 1* 1*", 1},
};
INSTANTIATE_TEST_SUITE_P(Rows, ProtectionFileLacking, ::testing::ValuesIn(kFileLackingRows),
                         [](const ::testing::TestParamInfo<FileLackingRow>& i) { return std::string(i.param.name); });

// A connected node that refused the read of its future protection items but gave its current ones:
// the current lines show what the node gave, the future boxes show not read, and only the user's
// choice is sent, with the reset question only when it changes the node's running settings.
struct FutureRefusedRow {
    const char* name;
    const char* equipment;  // the user's choice in each box, or none
    const char* method;
    bool asked;           // the reset question
    const char* writes;   // the future items written
    const char* after;    // the node's items 2,0 3,0 4,0 2,99 3,99 4,99
};

class ProtectionFutureRefused : public ProtectionFlow, public ::testing::WithParamInterface<FutureRefusedRow> {
protected:
    static constexpr const char* keys[6] = {"k:6,5,72,200,2,0", "k:6,5,72,200,3,0", "k:6,5,72,200,4,0",
                                            "k:6,5,72,200,2,99", "k:6,5,72,200,3,99", "k:6,5,72,200,4,99"};
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installNodeFileCommands();
        connectNode();
        refuseFutures();
        link.node().clearReceived();
    }
    // None of the program's first values: running protected with polarisation diversity on OU1A,
    // a pending frequency diversity on OU2A the node does not let the program read.
    void refuseFutures() {
        const char* const values[6] = {"2", "2", "2", "2", "3", "1"};
        for (int i = 0; i < 6; ++i) link.node().setValue(keys[i], values[i]);
        link.node().clearFaults();
        for (int i = 0; i < 3; ++i) link.node().injectFault(keys[i], sim::Fault::RefuseIllegal);
    }
};

TEST_P(ProtectionFutureRefused, OnlyTheUsersChoiceIsSent) {
    const FutureRefusedRow& row = GetParam();
    if (row.asked) ui.answerMessage(fw::IdNo);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::string shown;
    withPage([&](CCfgPropertySheet& s, CNESPage1Prot* page) {
        actAndClose(s, [&] {
            ASSERT_NE(page, nullptr);
            for (int box : {CNESPage1Prot::kEquipmentBox, CNESPage1Prot::kMethodBox, CNESPage1Prot::kPrimaryBox}) {
                auto* b = page->control<QComboBox>(box);
                shown += (b->currentIndex() < 0 ? "? " : b->currentText().toStdString() + " ") +
                         (b->placeholderText().isEmpty() ? "" : "(" + b->placeholderText().toStdString() + ") ");
            }
            for (int label :
                 {CNESPage1Prot::kCurrentEquipment, CNESPage1Prot::kCurrentMethod, CNESPage1Prot::kCurrentPrimary})
                shown += "[" + page->itemText(label) + "]";
            auto* equipment = page->control<QComboBox>(CNESPage1Prot::kEquipmentBox);
            EXPECT_TRUE(equipment->isEnabled());
            EXPECT_GE(equipment->count(), 2);
            const struct {
                int box;
                const char* text;
            } picks[] = {{CNESPage1Prot::kEquipmentBox, row.equipment}, {CNESPage1Prot::kMethodBox, row.method}};
            for (const auto& pick : picks) {
                if (!pick.text) continue;
                auto* b = page->control<QComboBox>(pick.box);
                EXPECT_TRUE(b->isEnabled()) << pick.text;
                const int at = b->findText(QString::fromUtf8(pick.text));
                ASSERT_GE(at, 0) << pick.text;
                b->setCurrentIndex(at);
                emit b->activated(at);
            }
            s.pressButton(fw::IdOk);
            EXPECT_FALSE(s.isVisible());
        });
    });
    EXPECT_GE(failures.count(), 1) << "the refused read was not said";
    EXPECT_EQ(shown, "? (Not read) ? (Not read) ? (Not read) [1IU+2OU Protected][Polarisation diversity][OU1A]");
    std::string asked;
    for (const auto& m : ui.messages()) asked += m.text + "\n";
    EXPECT_EQ(asked.find("reset the indoor unit") != std::string::npos, row.asked) << asked;
    std::string writes;
    for (const std::string& w : futureWrites()) writes += (writes.empty() ? "" : " ") + w.substr(13);
    EXPECT_EQ(writes, row.writes);
    std::string after;
    for (const char* key : keys) after += (after.empty() ? "" : " ") + link.node().value(key).value_or("-");
    EXPECT_EQ(after, row.after);
    EXPECT_TRUE(sent("m:11,").empty()) << "the indoor unit was reset";
}

const FutureRefusedRow kFutureRefusedRows[] = {
    // Read at connect (a connect the node refuses them fails), refused on the page's read: the earlier
    // read's values are no pending setting.
    {"OkNoEdit", nullptr, nullptr, false, "", "2 2 2 2 3 1"},
    {"ChoiceSingle", "Single", nullptr, true, "2,1 3,9 4,9", "1 9 9 2 3 1"},
    // The running equipment again, no method chosen: the node keeps its pending method and OU.
    {"ChoiceProtectedSameEquipment", "1IU+2OU Protected", nullptr, false, "2,2", "2 2 2 2 3 1"},
    {"ChoiceProtectedHsb", "1IU+2OU Protected", "HSB", true, "2,2 3,1", "2 1 2 2 3 1"},
};
INSTANTIATE_TEST_SUITE_P(Rows, ProtectionFutureRefused, ::testing::ValuesIn(kFutureRefusedRows),
                         [](const ::testing::TestParamInfo<FutureRefusedRow>& i) { return std::string(i.param.name); });

// An indoor unit of a hardware revision without diversity.
class OldHardwareProtectionFlow : public ProtectionFlow {
protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        link.node().setValue("k:4,200,200,1,2", "D700 0001", 1);
        connectNode();
        for (const char* key : {"k:6,5,72,200,3,0", "k:6,5,72,200,3,99", "k:6,5,72,200,4,0", "k:6,5,72,200,4,99"})
            link.node().setValue(key, "9");
    }
};

TEST_F(OldHardwareProtectionFlow, DiversityWarningShownOnceAndTheChoiceStands) {
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    bool diversity = false;
    withPage([&](CCfgPropertySheet& s, CNESPage1Prot* page) {
        ASSERT_NE(page, nullptr);
        diversity = page->Caps().diversity;
        if (diversity) {
            choose(page, CNESPage1Prot::kEquipmentBox, "1IU+2OU Protected");
            choose(page, CNESPage1Prot::kMethodBox, "Frequency diversity");
            EXPECT_EQ(page->FutureAttr(CNESPage1Prot::kMethodItem), 2);
            choose(page, CNESPage1Prot::kMethodBox, "Polarisation diversity");
            EXPECT_EQ(page->FutureAttr(CNESPage1Prot::kMethodItem), 3);
        }
        s.pressButton(fw::IdCancel);
    });
    if (!diversity) GTEST_SKIP() << "the node offers no diversity";
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "Frequency and polarity diversity are not supported on this hardware revision of ORVU 19.");
}

TEST(ProtectionChoices, WizardChangeIgnoresASingleNodesMethodAndPrimary) {
    const struct {
        int current[3], future[3];
        bool changed;
    } cases[] = {
        {{1, 1, 1}, {1, 9, 9}, false},  // single node that still holds HSB and OU1A
        {{1, 9, 9}, {1, 9, 9}, false},
        {{1, 1, 1}, {2, 1, 1}, true},
        {{2, 1, 1}, {2, 1, 1}, false},
        {{2, 1, 1}, {2, 1, 2}, true},
        {{3, 1, 1}, {3, 2, 1}, true},
        {{2, 1, 1}, {1, 9, 9}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tesk::protection::SettingsChanged(c.current, c.future), c.changed)
            << c.current[0] << c.current[1] << c.current[2] << " -> " << c.future[0] << c.future[1] << c.future[2];
}

TEST(ProtectionChoices, RadioNumberOfOutdoorSlots) {
    const std::pair<const char*, int> cases[] = {{"OU1A", 1}, {"OU1B", 1}, {"OU1", 1}, {"OU2A", 2}, {"OU2B", 2},
                                                 {"OU2", 2},  {"OU3A", 3}, {"OU4B", 4}, {"OU3", 0},  {"IUA", 0}};
    for (const auto& [slot, radio] : cases) EXPECT_EQ(tesk::protection::RadioNumberOfSlot(slot), radio) << slot;
}

// The commissioning forms of both operation mode pages, shown on their own in a wizard.
class ProtectionWizard : public ProtectionFlow {
protected:
    void SetUp() override {
        ProtectionFlow::SetUp();
        actor.m_pModel = tesk::cfgPageEnvironment().Model();
        actor.m_pLink = tesk::cfgPageEnvironment().Link();
        runner.SetActor(&actor);
        wizard.setWizardMode(true);
    }
    void TearDown() override {
        if (page) wizard.removePage(page.get());
        wizard.close();
        page.reset();
        ProtectionFlow::TearDown();
    }
    template <class Page>
    Page* show(std::unique_ptr<Page> p) {
        Page* raw = p.get();
        raw->SetWizardSink({[this](int e, int m, bool c) { chosen = {e, m, c ? 1 : 0}; }});
        page = std::move(p);
        wizard.addPage(raw);
        wizard.showModeless();
        return raw;
    }
    CPrgs runner{true, nullptr};
    CPrgsCfgActor actor;
    CCfgPropertySheet wizard{nullptr};
    std::unique_ptr<CCfgPropertyPage> page;
    std::vector<int> chosen;
};

TEST_F(ProtectionWizard, DeferredPageLeftAloneRestoresAndSaysUnchanged) {
    auto* p = show(std::make_unique<CNESPage1Prot>(0u, &runner, &actor, nullptr, true));
    EXPECT_EQ(p->dialogId(), 548);
    ASSERT_NE(p->Checker(), nullptr);  // its own
    // No status scan has read the node's hops, which may be operating: the user says to modify.
    auto* modify = p->control<QCheckBox>(CNESPage1Prot::kModify);
    EXPECT_FALSE(p->IsEditable());
    modify->setChecked(true);
    p->OnProtectionModify();
    ASSERT_TRUE(p->IsEditable());
    choose(p, CNESPage1Prot::kEquipmentBox, "1IU+2OU Protected");
    EXPECT_EQ(p->onWizardNext(), 0);
    EXPECT_EQ(chosen, (std::vector<int>{2, p->FutureAttr(CNESPage1Prot::kMethodItem), 1}));
    EXPECT_NE(p->GetSummaryText().find("    Protection equipment\t: 1IU+2OU Protected\r\n"), std::string::npos);
    // The user leaves the node's protection as it is.
    modify->setChecked(false);
    p->OnProtectionModify();
    EXPECT_FALSE(p->IsEditable());
    CQelNe* ne = app->GetNodePtr();
    auto* future = dynamic_cast<CCfgList*>(ne->SeekCfgObject(0, 1440, 72, static_cast<unsigned>(-1)));
    ASSERT_NE(future, nullptr);
    EXPECT_EQ(future->GetFenkAttr(), 1);
    // Left as the node holds it behind hops no scan read: the summary says so.
    EXPECT_EQ(p->GetSummaryText(), "Operation Mode:\r\n    settings unchanged (hop status not read)\r\n");
    link.node().clearReceived();
    p->SaveToModel();
    EXPECT_FALSE(future->IsModified());
    EXPECT_TRUE(futureWrites().empty());
}

TEST_F(ProtectionWizard, OlderPageWizardFormHidesThePrimaryOuAndHandsTheChoice) {
    auto* p = show(std::make_unique<CNESPage1>(0u, &runner, &actor, nullptr, true));
    EXPECT_EQ(p->dialogId(), 509);
    EXPECT_FALSE(p->control<QComboBox>(CNESPage1::kPrimaryOu)->isVisible());
    EXPECT_EQ(p->onWizardNext(), 0);
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0], p->EquipmentIndex());
    auto* modify = p->control<QCheckBox>(CNESPage1::kModify);
    modify->setChecked(false);
    EXPECT_EQ(p->GetSummaryText(), "Operation Mode:\r\n    settings unchanged (hop status not read)\r\n");
    modify->setChecked(true);
    EXPECT_EQ(p->GetSummaryText().rfind("Operation Mode:\r\n    Protection equipment\t: ", 0), 0u);
}

}  // namespace
