// The settings pages mark each bound control while the value it shows is not on the node: as the user
// types, over a send the node did not answer, over a reopening of the sheet and a node file saved from
// the node, until a send the node takes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "node-settings/BinderPage.h"
#include "node-settings/NodePages.h"
#include "node-settings/SelectObjDlg.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/Shots.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/Text.h"
#include "ui/UnsentMark.h"

namespace {

namespace fs = std::filesystem;

// A bound control of a settings sheet, and how the node holds its item.
struct MarkedField {
    const char* name;
    int unit;
    int mode;  // 0 settings, 1 identification
    std::function<QLineEdit*(tesktest::NodeSettingsFlow&, CCfgPropertySheet&)> control;
    const char* typed;
    const char* write;  // the command that writes it
    const char* read;   // the node's key of its value
};

class SettingsUnsentMark : public tesktest::NodeSettingsFlow,
                           public ::testing::WithParamInterface<MarkedField> {
public:
    template <class Page>
    static Page* page(CCfgPropertySheet& s) {
        return find<Page>(s);
    }

protected:
    void SetUp() override {
        // The file commands join the main frame when the program starts.
        ConnectFlow::SetUp();
        tesk::installNodeFileCommands();
        connectNode();
    }
    // Opens the field's sheet and runs act on its control while the sheet shows; act ends the sheet.
    void open(const std::function<void(CCfgPropertySheet&, QLineEdit&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                QLineEdit* c = GetParam().control(*this, s);
                ASSERT_NE(c, nullptr);
                act(s, *c);
                if (s.isVisible()) s.pressButton(fw::IdCancel);
            });
        });
        OpenUnitSheet(GetParam().unit, GetParam().mode);
        ASSERT_EQ(watch.count(), 1);
    }
    // What the sheet shows when opened: the text and its mark.
    std::pair<std::string, bool> shown() {
        std::pair<std::string, bool> out;
        open([&](CCfgPropertySheet& s, QLineEdit& c) {
            out = {fw::fromQ(c.text()), CfgCtrlIsShownUnsent(&c)};
            s.pressButton(fw::IdCancel);
        });
        return out;
    }
    std::string node() { return link.node().value(GetParam().read, GetParam().unit).value_or("<none>"); }
};

TEST_P(SettingsUnsentMark, TheMarkFollowsTheEditUntilTheNodeTakesIt) {
    const MarkedField& f = GetParam();
    const std::string before = node();
    ASSERT_NE(before, f.typed);

    // Read from the node: no mark. Typed: marked as it is typed. Sent to a node that does not answer:
    // the failure names its reason, and the edit stays.
    link.node().injectFault(f.write, sim::Fault::Silence);
    std::string reason;
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        if (d.List() && d.List()->topLevelItemCount() > 0)
            reason = fw::fromQ(d.List()->topLevelItem(0)->text(2));
        d.endDialog(fw::IdOk);
    });
    open([&](CCfgPropertySheet& s, QLineEdit& c) {
        EXPECT_EQ(fw::fromQ(c.text()), before);
        EXPECT_FALSE(CfgCtrlIsShownUnsent(&c));
        c.setText(QString::fromLatin1(f.typed));
        EXPECT_TRUE(CfgCtrlIsShownUnsent(&c));
        EXPECT_TRUE(c.font().bold());
        EXPECT_TRUE(c.toolTip().contains(QStringLiteral("Not sent to the node yet.")));
        c.setText(QString::fromStdString(before));
        EXPECT_FALSE(CfgCtrlIsShownUnsent(&c)) << "typed back to the node's value";
        c.setText(QString::fromLatin1(f.typed));
        tesktest::shoot(s, (std::string("settings_unsent_") + f.name + ".png").c_str());
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(failures.count(), 1);
    EXPECT_NE(reason.find("no answer"), std::string::npos) << reason;
    EXPECT_EQ(node(), before);
    link.node().clearFaults();

    // Opened again: the edit, marked, and not read over.
    EXPECT_EQ(shown(), std::make_pair(std::string(f.typed), true));
    EXPECT_EQ(node(), before);

    // A node file saved from the connected node takes nothing to the node.
    const fs::path file =
        fs::temp_directory_path() / ("settings_mark_" + std::to_string(::getpid()) + ".nod");
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdNo); });
    ui.answerFile(file.string());
    EXPECT_TRUE(app->GetMainFrame()->Execute(32154));
    const bool saved = fs::exists(file);
    fs::remove(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(shown(), std::make_pair(std::string(f.typed), true));

    // OK sends it; the node takes it, and the mark goes.
    open([](CCfgPropertySheet& s, QLineEdit&) { s.pressButton(fw::IdOk); });
    EXPECT_EQ(node(), f.typed);
    EXPECT_EQ(shown(), std::make_pair(std::string(f.typed), false));
}

// The node drops the connection as OK sends the edit (a cable pulled and put back): the failure says the
// link was lost and the edit stays marked; the sheet opened again reaches the node anew, and OK sends it.
TEST_P(SettingsUnsentMark, AnEditCutOffByADroppedLinkGoesOnceTheNodeIsBack) {
    const MarkedField& f = GetParam();
    const std::string before = node();
    link.node().injectFault(f.write, sim::Fault::DropLink, 1);
    std::vector<std::string> reasons;
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        for (int i = 0; d.List() && i < d.List()->topLevelItemCount(); ++i)
            reasons.push_back(fw::fromQ(d.List()->topLevelItem(i)->text(2)));
        d.endDialog(fw::IdOk);
    });
    open([&](CCfgPropertySheet& s, QLineEdit& c) {
        c.setText(QString::fromLatin1(f.typed));
        s.pressButton(fw::IdOk);
    });
    ASSERT_EQ(failures.count(), 1);
    EXPECT_NE(::testing::PrintToString(reasons).find("link is lost"), std::string::npos)
        << ::testing::PrintToString(reasons);
    EXPECT_EQ(node(), before);

    reasons.clear();
    EXPECT_EQ(shown(), std::make_pair(std::string(f.typed), true));
    open([](CCfgPropertySheet& s, QLineEdit&) { s.pressButton(fw::IdOk); });
    EXPECT_EQ(failures.count(), 1) << ::testing::PrintToString(reasons);
    EXPECT_EQ(node(), f.typed);
    EXPECT_EQ(shown(), std::make_pair(std::string(f.typed), false));
}

// Cancel puts the page's items back: the edit is gone, and so is its mark.
TEST_P(SettingsUnsentMark, CancelTakesTheEditAndItsMarkAway) {
    const std::string before = node();
    open([](CCfgPropertySheet& s, QLineEdit& c) {
        c.setText(QString::fromLatin1(GetParam().typed));
        ASSERT_TRUE(CfgCtrlIsShownUnsent(&c));
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(shown(), std::make_pair(before, false));
}

const MarkedField kFields[] = {
    {"ControlTimeout", 0, 0,
     [](tesktest::NodeSettingsFlow&, CCfgPropertySheet& s) -> QLineEdit* {
         auto* p = SettingsUnsentMark::page<CNESPage2>(s);
         return p ? p->control<QLineEdit>(CNESPage2::kControl) : nullptr;
     },
     "300", "k:6,1,2,1,1,", "k:6,1,2,1,0"},
    {"NodeName", 0, 1,
     [](tesktest::NodeSettingsFlow&, CCfgPropertySheet& s) -> QLineEdit* {
         return s.page(0)->control<QLineEdit>(106);
     },
     "Pelta South", "k:4,2,1", "k:4,2,0"},
};

INSTANTIATE_TEST_SUITE_P(Fields, SettingsUnsentMark, ::testing::ValuesIn(kFields),
                         [](const ::testing::TestParamInfo<MarkedField>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
