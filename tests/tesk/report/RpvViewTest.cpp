#include <gtest/gtest.h>
#include <unistd.h>

#include <QListWidget>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "NodeModel/NeQuery.h"
#include "NodeModel/Qel.h"
#include "node-settings/BackupPage.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/RestartPages.h"
#include "node-settings/SelectObjDlg.h"
#include "report/RpvView.h"
#include "shell/app/RegistryInfo.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/app/HelpTopics.h"
#include "shell/frame/ReportLevelDlg.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/PrgsDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/TestNames.h"

namespace {

namespace fs = std::filesystem;

// Titles the model's enumerator reports, in order: "H:" headings, "I:" items.
int CollectTitles(int kind, int, long object, unsigned, unsigned, unsigned, long user) {
    auto* out = reinterpret_cast<std::vector<std::string>*>(static_cast<std::intptr_t>(user));
    std::string title;
    if (kind == 0) {
        CQelNeQuery::QueryVGTitle(title, object);
        out->push_back("H:" + title);
    } else {
        CCfgObject* item = nullptr;
        CQelNeQuery::QueryVICfgObjectPtr(item, object);
        if (item->IsSecretValue()) return 1;
        CQelNeQuery::QueryVITitle(title, object);
        out->push_back("I:" + title);
    }
    return 1;
}

// The model's item of a title, and its unit, as the enumerator reports them.
struct Named {
    std::string title;
    CCfgObject* item = nullptr;
    unsigned fe = 0;
};

int FindNamed(int kind, int, long object, unsigned fe, unsigned, unsigned, long user) {
    auto* named = reinterpret_cast<Named*>(static_cast<std::intptr_t>(user));
    if (kind == 0 || named->item) return 1;
    std::string title;
    CQelNeQuery::QueryVITitle(title, object);
    if (title != named->title) return 1;
    CQelNeQuery::QueryVICfgObjectPtr(named->item, object);
    named->fe = fe;
    return 1;
}

class ReportWindow : public tesktest::ConnectFlow {
protected:
    explicit ReportWindow(const char* profile = "pelta_single") : ConnectFlow(profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installReportWindow();
        dir = fs::temp_directory_path() / ("rpv-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        ConnectFlow::TearDown();
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    // Opens the report through its menu command, ticking the level dialog's boxes.
    CRpvView* Open(bool mainUnit, bool interfaces) {
        tesktest::ModalWatch<CReportLevelDlg> level([&](CReportLevelDlg& dlg) {
            dlg.checkButton(CReportLevelDlg::IdMainUnit, mainUnit ? 1 : 0);
            dlg.checkButton(CReportLevelDlg::IdInterfaces, interfaces ? 1 : 0);
            dlg.accept();  // OK: the boxes are stored
        });
        if (!frame().Execute(32115)) return nullptr;
        auto* view = dynamic_cast<CRpvView*>(frame().GetViewSlot(5));
        if (view) view->OnInitialUpdate();
        return view;
    }
    Named Find(const std::string& title, int level) {
        Named named{title};
        CQelNeQuery* q = nullptr;
        app->GetModel()->CreateNeEnum(q);
        int count = 0;
        q->QueryValues(count, FindNamed, static_cast<long>(reinterpret_cast<std::intptr_t>(&named)), level);
        app->GetModel()->DestroyNeEnum(q);
        return named;
    }
    // The value the report's row of that title shows.
    static std::string ValueOf(CRpvView& view, const std::string& wanted) {
        CRPVCoreContainer* c = view.Report().GetContainer();
        CRPVCoreIBase* e = nullptr;
        RpvPosition pos = 0;
        for (long r = c->GetFirst(e, pos); r >= 0; r = c->GetNext(e, pos)) {
            std::string title, value;
            e->GetTitle(title);
            int heading = 0;
            e->IsHeading(heading);
            if (heading || title != wanted) continue;
            static_cast<CRPVCoreItem*>(e)->GetValue(value);
            return value;
        }
        return "(no row)";
    }
    std::vector<std::string> Walk(int level) {
        CQelNeQuery* q = nullptr;
        app->GetModel()->CreateNeEnum(q);
        std::vector<std::string> out;
        int count = 0;
        q->QueryValues(count, CollectTitles, static_cast<long>(reinterpret_cast<std::intptr_t>(&out)), level);
        app->GetModel()->DestroyNeEnum(q);
        return out;
    }
    static std::vector<std::string> Titles(CRpvView& view) {
        std::vector<std::string> out;
        CRPVCoreContainer* c = view.Report().GetContainer();
        CRPVCoreIBase* e = nullptr;
        RpvPosition pos = 0;
        for (long r = c->GetFirst(e, pos); r >= 0; r = c->GetNext(e, pos)) {
            int heading = 0;
            std::string title;
            e->IsHeading(heading);
            e->GetTitle(title);
            out.push_back((heading ? "H:" : "I:") + title);
        }
        return out;
    }
    fs::path dir;
};

class FarEndReport : public ReportWindow {
protected:
    FarEndReport() : ReportWindow("far_hops") {}
};

// The far ends the equipment picture shows come after the node's own units, each heading naming its
// hop, with the values the model read of them and "Not read" for the rest.
TEST_F(FarEndReport, FarEndsFollowTheNodesOwnUnits) {
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_bFemFullSupport = true;
    tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
    ASSERT_TRUE(connection().Connect());
    ASSERT_TRUE(app->GetNodePtr()->IsFarEndActive());
    CRpvView* view = Open(true, false);
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> titles = Titles(*view);
    const std::vector<std::string> own = Walk(1);
    ASSERT_GT(titles.size(), own.size());
    EXPECT_TRUE(std::equal(own.begin(), own.end(), titles.begin()));
    std::set<std::string> hops;
    std::size_t farItems = 0;
    for (std::size_t i = own.size(); i < titles.size(); ++i) {
        if (titles[i].rfind("H:", 0) != 0) {
            ++farItems;
            continue;
        }
        EXPECT_EQ(titles[i].rfind("H:Far end, hop ", 0), 0u) << titles[i];
        hops.insert(titles[i].substr(0, titles[i].find(':', 2)));
    }
    EXPECT_EQ(hops, (std::set<std::string>{"H:Far end, hop 1", "H:Far end, hop 2", "H:Far end, hop 3",
                                           "H:Far end, hop 4"}));
    EXPECT_GT(farItems, 0u);
    // The far ends' items are not read: none shows the program's starting value (the installation
    // date and time of today) as the far node's.
    CRPVCoreContainer* c = view->Report().GetContainer();
    CRPVCoreIBase* e = nullptr;
    RpvPosition pos = 0;
    std::size_t at = 0, dates = 0;
    for (long r = c->GetFirst(e, pos); r >= 0; r = c->GetNext(e, pos), ++at) {
        std::string title, value;
        e->GetTitle(title);
        if (at < own.size() || (title != "Installation date" && title != "Installation time")) continue;
        ++dates;
        static_cast<CRPVCoreItem*>(e)->GetValue(value);
        EXPECT_EQ(value, "Not read") << title;
    }
    EXPECT_GT(dates, 0u);
}

TEST_F(ReportWindow, LevelsFollowTheEnumeratorAndReadOffTheUiThread) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    const std::size_t before = log.size();
    CRpvView* view = Open(true, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetLevel(), 1);
    EXPECT_EQ(Titles(*view), Walk(1));
    // Reading the report's items asked the node, never from this thread.
    EXPECT_GT(log.size(), before);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u);
    // Only headings are rows at first, all collapsed.
    EXPECT_EQ(view->List()->count(), static_cast<int>(view->Report().Headings().size()));
    const int unitHeadings = view->List()->count();
    frame().GetDocumentSlot(5)->OnCloseDocument();

    CRpvView* fine = Open(true, true);  // both boxes: units, sub-blocks and their items
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(fine->GetLevel(), 3);
    EXPECT_EQ(Titles(*fine), Walk(3));
    EXPECT_GT(static_cast<int>(fine->Report().Headings().size()), unitHeadings);
    frame().GetDocumentSlot(5)->OnCloseDocument();

    CRpvView* two = Open(false, true);
    ASSERT_NE(two, nullptr);
    // A name that the node answered with a bare line end is shown as having no value.
    EXPECT_EQ(two->Report().Export("csv").find("\"Interface/SB name\",\r"), std::string::npos);
    EXPECT_EQ(two->GetLevel(), 2);
    EXPECT_EQ(Titles(*two), Walk(2));
}

// An item whose read the node refused is not given the program's starting value (a control timeout of
// 60 s where the node holds 900): its row, its print line and its export row say "Not read", and a
// later read that gets it shows the node's value.
TEST_F(ReportWindow, AnItemTheNodeRefusedShowsNotReadInRowsPrintAndExport) {
    ASSERT_TRUE(start());
    link.node().setValue("k:6,1,2,1,0", "900");
    link.node().injectFault("k:6,1,2,1,0", sim::Fault::RefuseIllegal);
    ASSERT_TRUE(connection().Connect());
    int failures = 0;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        ++failures;
        d.endDialog(fw::IdOk);
    });
    CRpvView* view = Open(true, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(failures, 1);
    auto timeoutValue = [&] { return ValueOf(*view, "Control timeout"); };
    EXPECT_EQ(timeoutValue(), "Not read");
    EXPECT_NE(view->Report().Export("csv").find(",\"Control timeout\",Not read\r\n"), std::string::npos);
    const auto lines = view->Report().BuildPrintText([](const std::string& s) { return s.size(); });
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(8, ' ') + "Control timeout\tNot read"), lines.end());
    link.node().clearFaults();
    view->Rebuild();
    EXPECT_EQ(timeoutValue(), "900 s");
    EXPECT_EQ(failures, 1);
}

// A choice the node holds that the program's list does not know is the node's own: the row, the export
// and the print give it with the node's raw value, never as an entry whose name holds the number.
TEST_F(ReportWindow, AChoiceTheListDoesNotKnowIsPrintedAsTheNodesOwn) {
    ASSERT_TRUE(start());
    link.node().setValue("k:6,1,1,2,1,0", "600");
    ASSERT_TRUE(connection().Connect());
    CRpvView* view = Open(true, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ValueOf(*view, "LMP - Baud rate"), "Unknown (600)");
    const std::string csv = view->Report().Export("csv");
    EXPECT_NE(csv.find("\"LMP - Baud rate\",Unknown (600)\r\n"), std::string::npos);
    const auto lines = view->Report().BuildPrintText([](const std::string& s) { return s.size(); });
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(8, ' ') + "LMP - Baud rate\tUnknown (600)"), lines.end());
}

// A value read before whose latest read the node refused (a re-read of the model's, as a rebuild makes)
// is not the node's as read: its row, export and print say "Not read", as for a value never read.
TEST_F(ReportWindow, AValueWhoseLatestReadWasRefusedShowsNotRead) {
    ASSERT_TRUE(start());
    link.node().setValue("k:6,1,2,1,0", "900");
    ASSERT_TRUE(connection().Connect());
    CRpvView* view = Open(true, false);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(ValueOf(*view, "Control timeout"), "900 s");
    const Named timeout = Find("Control timeout", view->GetLevel());
    ASSERT_NE(timeout.item, nullptr);
    link.node().injectFault("k:6,1,2,1,0", sim::Fault::RefuseFunctional);
    char buffer[512] = {};
    EXPECT_LT(timeout.item->ReadFromNode(&link.core(), buffer, sizeof buffer, timeout.fe), 0);
    EXPECT_EQ(ValueOf(*view, "Control timeout"), "Not read");
    EXPECT_NE(view->Report().Export("csv").find(",\"Control timeout\",Not read\r\n"), std::string::npos);
    const auto lines = view->Report().BuildPrintText([](const std::string& s) { return s.size(); });
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(8, ' ') + "Control timeout\tNot read"), lines.end());
    link.node().clearFaults();
}

// The read cancelled on a silent node: the message says what the items it did not read show, and they
// show it, not the program's starting values.
TEST_F(ReportWindow, ACancelledReadSaysWhatItsUnreadItemsShow) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CPrgsDlg::SetShowDelayMs(0);
    link.node().injectFault("*", sim::Fault::Silence);
    // The read waits until the user ends it.
    clock->clock().setAutoAdvance(false);
    int cancelled = 0;
    tesktest::ModalWatch<CPrgsDlg> cancel([&](CPrgsDlg& d) {
        if (d.CancelButton() && d.CancelButton()->isVisible() && cancelled++ == 0) d.CancelButton()->click();
    });
    ui.answerMessage(fw::IdOk);
    CRpvView* view = Open(true, false);
    clock->clock().setAutoAdvance(true);
    CPrgsDlg::SetShowDelayMs(100);
    link.node().clearFaults();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(cancelled, 1);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("never read from the node show \"Not read\""), std::string::npos)
        << ui.messages()[0].text;
    EXPECT_NE(view->Report().Export("csv").find(",Not read\r\n"), std::string::npos);
}

TEST_F(ReportWindow, HeadingsFoldAndTheExportHoldsEveryItem) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CRpvView* view = Open(true, false);
    ASSERT_NE(view, nullptr);
    QListWidget* list = view->List();
    const int headings = list->count();
    ASSERT_GT(headings, 0);
    const auto items = view->Report().ItemsOf(view->Report().Headings()[0]);
    ASSERT_FALSE(items.empty());
    list->setCurrentRow(0);
    view->ToggleHeading();
    EXPECT_EQ(list->count(), headings + static_cast<int>(items.size()));
    list->setCurrentRow(1);
    view->ToggleHeading();  // an item row: nothing
    EXPECT_EQ(list->count(), headings + static_cast<int>(items.size()));
    list->setCurrentRow(0);
    view->ToggleHeading();
    EXPECT_EQ(list->count(), headings);

    // Everything collapsed: the export still lists every item.
    const fs::path path = dir / "report.csv";
    ui.answerFile(path.string());
    EXPECT_TRUE(frame().Query(32095).enabled() || view->List()->count() > 0);
    view->OnExportCommand();
    const std::string csv = tesktest::slurp(path);
    ASSERT_EQ(csv.rfind("Location,Name,Value\r\n", 0), 0u);
    std::size_t rows = 0;
    for (const auto& t : Titles(*view)) rows += t[0] == 'I';
    EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')), rows + 1);
    EXPECT_EQ(ui.files().back().title, "Report view export");
    // An item without a value shows "-", never an empty field.
    EXPECT_EQ(csv.find(",\r\n"), std::string::npos) << csv.substr(0, 600);
}

TEST_F(ReportWindow, PrintsToPdfWithHeaderHeadingsAndItems) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CRpvView* view = Open(true, false);
    ASSERT_NE(view, nullptr);
    const fs::path pdf = dir / "report.pdf";
    const int pages = fw::printToPdf(*view, pdf.string());
    ASSERT_GE(pages, 1);
    EXPECT_EQ(pages, static_cast<int>(view->Pages().size()));
    const fs::path txt = dir / "report.txt";
    const std::string cmd = "pdftotext -layout '" + pdf.string() + "' '" + txt.string() + "'";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "pdftotext is not installed";
    const std::string text = tesktest::slurp(txt);
    EXPECT_NE(text.find("Report View - current node con"), std::string::npos) << text.substr(0, 400);
    std::string heading, item;
    CRPVCoreContainer* c = view->Report().GetContainer();
    c->GetAt(1)->GetTitle(heading);
    c->GetAt(2)->GetTitle(item);
    EXPECT_NE(text.find(heading), std::string::npos) << heading;
    EXPECT_NE(text.find(item), std::string::npos) << item;
    EXPECT_NE(text.find("Page (1)"), std::string::npos);
}

}  // namespace

// The main frame asks the report to rebuild after the new-node-file wizard changed the model: the
// report is built anew from the model as it now is (its rows start folded again).
TEST_F(ReportWindow, MainFrameSeamRebuildsTheOpenReport) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CRpvView* view = Open(true, false);
    ASSERT_NE(view, nullptr);
    const int headings = view->List()->count();
    view->List()->setCurrentRow(0);
    view->ToggleHeading();
    ASSERT_GT(view->List()->count(), headings);
    ASSERT_TRUE(static_cast<bool>(tesk::nodeOpsSeams().rebuildReport));
    tesk::nodeOpsSeams().rebuildReport(frame());
    EXPECT_EQ(view->List()->count(), headings);
    EXPECT_EQ(Titles(*view), Walk(1));
}

namespace {

// The level question has its Help button, which opens the dialog's own topic.
TEST(ReportLevel, HelpOpensTheDialogsOwnTopic) {
    static std::vector<unsigned> asked;
    asked.clear();
    fw::setHelpHandler([](unsigned context) { asked.push_back(context); });
    CReportLevelDlg dlg;
    auto* help = dlg.control<QPushButton>(fw::IdHelp);
    ASSERT_NE(help, nullptr);
    help->click();
    fw::setHelpHandler(nullptr);
    EXPECT_EQ(asked, std::vector<unsigned>{tesk::help::kReportLevel});
}

}  // namespace

namespace {
struct RpvUnitItem {
    CCfgObject* item;
    unsigned fe, sb, fault;
};
struct RpvUnitItems {
    unsigned unit;
    std::vector<RpvUnitItem> items;
};
int CollectUnitItems(int kind, int, long object, unsigned fe, unsigned sb, unsigned fault, long user) {
    auto* out = reinterpret_cast<RpvUnitItems*>(static_cast<std::intptr_t>(user));
    if (kind == 0 || fe != out->unit) return 1;
    CCfgObject* item = nullptr;
    CQelNeQuery::QueryVICfgObjectPtr(item, object);
    if (item && !item->IsSecretValue() && !item->GetReadTemplate().empty()) out->items.push_back({item, fe, sb, fault});
    return 1;
}

constexpr unsigned kRsIndoor = 1;

// A road that replaces the indoor unit's settings on the node, or is refused and leaves them.
struct ReplacedSettingsRoad {
    const char* name;
    std::function<void(sim::SimNode&)> prepare;  // before the first report reads the unit
    std::function<void(sim::SimNode&)> run;
    bool replaces;
};

void RsRestoreFactoryDefaults(sim::SimNode&) {
    CPrgs runner;
    CPrgsCfgActor actor;
    CFactoryDefaults page(kRsIndoor, "ORVU 19", &runner, &actor);
    page.OnRestoreFactoryDefaults();
}

const ReplacedSettingsRoad kReplacedSettingsRoads[] = {
    {"FactoryDefaults", [](sim::SimNode&) {}, RsRestoreFactoryDefaults, true},
    {"FactoryDefaultsRefused",
     [](sim::SimNode& node) { node.injectFault("m:5,200,25,5", sim::Fault::RefuseFunctional); },
     RsRestoreFactoryDefaults, false},
    // Backed up, then changed (a new name, the switch turned back), then the backup restored.
    {"BackupRestored",
     [](sim::SimNode& node) {
         node.setValue("sim:cb:store-to:1", "3 1");
         CPrgs runner;
         CPrgsCfgActor actor;
         CUnitCBSettingPage page(kRsIndoor, "ORVU 19", &runner, &actor);
         page.OnBackupNow();
         node.setValue("k:4,2,0", "Indoor West", static_cast<int>(kRsIndoor));
         node.setValue("k:6,200,13,5,0", "2", static_cast<int>(kRsIndoor));
     },
     [](sim::SimNode& node) {
         CPrgs runner;
         CPrgsCfgActor actor;
         CUnitCBSettingPage page(kRsIndoor, "ORVU 19", &runner, &actor);
         page.RefreshBackupState();
         page.OnRestoreNow();
         EXPECT_EQ(node.value("k:4,2,0", static_cast<int>(kRsIndoor)), "Indoor East") << "the backup was not restored";
     },
     true},
};

class ReplacedSettings : public ReportWindow, public ::testing::WithParamInterface<ReplacedSettingsRoad> {};
}  // namespace

// After the node replaced a unit's settings (factory defaults, a restored backup), the report and the
// equipment picture show what the unit holds now: no value read before (a name of the node's own, a
// switch turned from its factory setting) is shown as the unit's. A refused restore leaves the values
// read as they were.
TEST_P(ReplacedSettings, TheReportShowsWhatTheUnitHoldsNow) {
    const ReplacedSettingsRoad& road = GetParam();
    ASSERT_TRUE(start());
    tesk::installNodeSettings();
    link.node().setValue("k:4,2,0", "Indoor East", static_cast<int>(kRsIndoor));
    link.node().setValue("k:6,200,13,5,0", "1", static_cast<int>(kRsIndoor));
    tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
    ASSERT_TRUE(connection().Connect());
    ASSERT_TRUE(tesk::HasFactoryDefaults(kRsIndoor));
    int failureLists = 0;
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        ++failureLists;
        d.endDialog(fw::IdOk);
    });
    ui.onMessage([](const fw::MessageRequest& r) {
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
    });
    road.prepare(link.node());
    RpvUnitItems unit{kRsIndoor, {}};
    CQelNeQuery* q = nullptr;
    app->GetModel()->CreateNeEnum(q);
    int count = 0;
    q->QueryValues(count, CollectUnitItems, static_cast<long>(reinterpret_cast<std::intptr_t>(&unit)), 3);
    app->GetModel()->DestroyNeEnum(q);
    ASSERT_FALSE(unit.items.empty());
    // The report reads the unit as the node holds it now.
    for (const RpvUnitItem& i : unit.items) i.item->ForgetRead();
    CRpvView* view = Open(true, true);
    ASSERT_NE(view, nullptr);
    std::map<CCfgObject*, std::string> before;
    for (const RpvUnitItem& i : unit.items) i.item->GetValueAsString(before[i.item]);
    ASSERT_EQ(failureLists, 0);

    ui.clear();
    road.run(link.node());
    // A refused restore is the node's refusal, said with its reason.
    EXPECT_EQ(failureLists, 0);
    if (!road.replaces) {
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_NE(ui.messages().back().text.find("the node refused it (functional error)"), std::string::npos)
            << ui.messages().back().text;
    }

    // The name the equipment picture gives the unit.
    std::string pictured;
    app->GetNodePtr()->GetFeName(kRsIndoor, pictured);
    view = Open(true, true);
    ASSERT_NE(view, nullptr);
    // What the report shows of the unit, against what the unit answers now.
    std::vector<std::string> stale, lost;
    char buffer[4096] = {};
    for (const RpvUnitItem& i : unit.items) {
        std::string shown, now;
        i.item->GetValueAsString(shown);
        const bool known = !i.item->HoldsNoNodeValue() && !i.item->HoldsStaleNodeValue();
        if (!road.replaces && !known && !before[i.item].empty()) lost.push_back(i.item->GetName());
        i.item->ForgetRead();
        if (i.item->ReadFromNode(&link.core(), buffer, sizeof buffer, i.fe, i.sb, i.fault) < 0) continue;
        i.item->GetValueAsString(now);
        if (known && shown != now) stale.push_back(i.item->GetName() + ": shown \"" + shown + "\", the unit's \"" + now + "\"");
    }
    EXPECT_TRUE(stale.empty()) << ::testing::PrintToString(stale);
    std::string named;
    app->GetNodePtr()->GetFeName(kRsIndoor, named);
    EXPECT_EQ(pictured, named) << "the equipment picture names the unit as before";
    EXPECT_TRUE(lost.empty()) << "shown as not read after a refusal: " << ::testing::PrintToString(lost);
}

INSTANTIATE_TEST_SUITE_P(Roads, ReplacedSettings, ::testing::ValuesIn(kReplacedSettingsRoads),
                         [](const ::testing::TestParamInfo<ReplacedSettingsRoad>& i) { return i.param.name; });
