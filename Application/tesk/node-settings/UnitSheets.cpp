/*
 * Assembles the property pages for a unit, the node, the network settings, factory defaults and
 * configuration backup, and runs them in modal sheets. Each open function creates a SheetRoad,
 * whose runner and actor the pages share, and a vector that owns the pages; the sheet gets plain
 * pointers and gives them up before the pages are destroyed. Pages made by factories come from
 * registries that RegisterNodePages fills once. installUnitSettingsSheets connects the open
 * functions to the hooks that the main window calls.
 */
#include "node-settings/UnitSheets.h"

#include <QScreen>
#include <QTabBar>
#include <algorithm>
#include <functional>
#include <new>
#include <optional>

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/AisPage.h"
#include "node-settings/BackupPage.h"
#include "node-settings/BinderPage.h"
#include "node-settings/BranchingPages.h"
#include "node-settings/BusInterfacePage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/ChangeOverPages.h"
#include "node-settings/CosVlanPages.h"
#include "node-settings/MgmtProtocolPage.h"
#include "node-settings/NeSheet.h"
#include "node-settings/NetworkPages.h"
#include "node-settings/NodePageSet.h"
#include "node-settings/NodePages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/NtpPage.h"
#include "node-settings/OperationModePage.h"
#include "node-settings/OscCalibration.h"
#include "node-settings/OspfPages.h"
#include "node-settings/PerformancePage.h"
#include "node-settings/PortPages.h"
#include "node-settings/ProtectionPage.h"
#include "node-settings/RestartPages.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/SetClockDlg.h"
#include "node-settings/SnmpPages.h"
#include "node-settings/TormPages.h"
#include "node-settings/TreskBusPage.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/ShellSeams.h"
#include "shell/equipment/Composition.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/Prgs.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;
using tesk::Connected;
using tesk::Ne;

namespace {
// Not owned: it points into the local checker of OpenUnitSettingsSheet and is null outside that
// call, and also during it for any unit other than 0.
CProtectionEQChecker* g_neChecker = nullptr;

// The checker of the node's sheet while it is open.
struct NeCheckerScope {
    // Made for one scope at a time: its end sets the pointer to null and does not bring back an
    // earlier one.
    explicit NeCheckerScope(CProtectionEQChecker* c) { g_neChecker = c; }
    ~NeCheckerScope() { g_neChecker = nullptr; }
    // A copy would clear the pointer when it ended, while the first scope still needs it.
    NeCheckerScope(const NeCheckerScope&) = delete;
    NeCheckerScope& operator=(const NeCheckerScope&) = delete;
};

// The two indoor units of a protected pair (operating mode 2, more than one indoor unit); empty otherwise.
std::vector<unsigned> ProtectedIndoorUnits(unsigned unit) {
    CQelNe* ne = Ne();
    // The tests run from left to right, so the composition is not built without a node.
    if (!ne || tesk::OperatingMode() != 2 || CNodeComposition(ne).m_nIndoorUnits < 2) return {};
    std::vector<unsigned> pair;
    // The fixed slot order makes IUA's unit the first of the pair, whichever of the two the sheet
    // was opened for; the tabs follow this order.
    for (const char* slot : {"IUA", "IUB"})
        if (CQelFe* fe = ne->FindFeFromSlotName(slot)) pair.push_back(fe->GetFeNumber());
    // Fewer than two units found in the slots gives a list of one. The caller tests for a size of
    // exactly 2, so this is handled like an unprotected unit.
    if (pair.size() < 2) return {unit};
    return pair;
}

// The text from GetUnitNameText comes first, the model's name second; without a node the result
// can be empty.
std::string UnitName(unsigned unit) {
    std::string name = GetUnitNameText(static_cast<int>(unit));
    if (name.empty())
        if (CQelNe* ne = Ne()) ne->GetFeName(unit, name);
    return name;
}

std::string UnitLabel(unsigned unit) {
    CQelNe* ne = Ne();
    std::string type, slot;
    if (ne) {
        ne->GetFeType(unit, type);
        ne->GetFeSlotname(unit, slot);
    }
    return FormatUnitLabel(UnitName(unit), type, slot);
}

// What the node's page set depends on, read from the model.
tesk::NodePageFacts ReadNodeFacts() {
    // Without a node the type keeps its default and measurements is false. The feature questions
    // are put to unit 0, which stands for the node itself.
    tesk::NodePageFacts f;
    CQelNe* ne = Ne();
    if (ne) ne->GetNodeType(f.nodeType);
    f.deferredProtection9 = tesk::HasFeature(9, 0);
    f.deferredProtection10 = tesk::HasFeature(10, 0);
    f.branching4 = tesk::HasFeature(4, 0);
    f.branching5 = tesk::HasFeature(5, 0);
    f.branchingDialog14 = tesk::HasFeature(14, 0);
    f.changeOver55 = tesk::HasFeature(55, 0);
    f.measurements = ne && ne->GetCountOfMeasurementAttrs() != 0;
    return f;
}

// The node's pages that exist here; the other pages' own features register theirs. A factory
// registered before this runs is kept.
void RegisterNodePages() {
    // A static initializer runs once per process, so every entry point may call this function
    // freely. try_emplace leaves an existing key alone, which is what lets a factory registered
    // earlier win.
    static const bool once = [] {
        using tesk::NodePage;
        auto& f = tesk::nodePageFactories();
        // The two operation mode pages are the ones that receive the checker; the other factories
        // here ignore that argument.
        f.try_emplace(NodePage::OperationMode, [](unsigned u, int, CPrgs* r, CPrgsCfgActor* a, CProtectionEQChecker* c) {
            return std::make_unique<CNESPage1>(u, r, a, c);
        });
        f.try_emplace(NodePage::OperationModeProtected,
                      [](unsigned u, int, CPrgs* r, CPrgsCfgActor* a, CProtectionEQChecker* c) {
                          return std::make_unique<CNESPage1Prot>(u, r, a, c);
                      });
        f.try_emplace(NodePage::Branching, [](unsigned u, int, CPrgs* r, CPrgsCfgActor* a, CProtectionEQChecker*) {
            return std::make_unique<CNESPage3>(u, r, a);
        });
        // The two TRESK branching pages pass the dialog id on to their constructor; the other node
        // pages registered here ignore it.
        f.try_emplace(NodePage::TreskBranching, [](unsigned u, int d, CPrgs* r, CPrgsCfgActor* a, CProtectionEQChecker*) {
            return std::make_unique<CNeTRESKbbpage>(u, r, a, d);
        });
        f.try_emplace(NodePage::TreskBranchingSimple,
                      [](unsigned u, int d, CPrgs* r, CPrgsCfgActor* a, CProtectionEQChecker*) {
                          return std::make_unique<CNeTRESKbbpageA>(u, r, a, d);
                      });
        f.try_emplace(NodePage::ManagementPorts, [](unsigned u, int, CPrgs* r, CPrgsCfgActor* a, CProtectionEQChecker*) {
            return std::make_unique<CNESPage6>(u, r, a);
        });
        f.try_emplace(NodePage::ManagementPortsMore,
                      [](unsigned u, int, CPrgs* r, CPrgsCfgActor* a, CProtectionEQChecker*) {
                          return std::make_unique<CNESPage7>(u, r, a);
                      });
        f.try_emplace(NodePage::ProtectionChangeOver,
                      [](unsigned u, int, CPrgs* r, CPrgsCfgActor* a, CProtectionEQChecker*) {
                          return std::make_unique<CNesPageLazyTx>(u, r, a);
                      });
        tesk::unitPageFactories().try_emplace(
            tesk::UnitPage::ClassOfService,
            [](unsigned u, const std::string&, int, CPrgs* r, CPrgsCfgActor* a, CCfgPropertySheet* sheet) {
                // The page learns its sheet after construction, through a plain pointer, so the
                // sheet has to outlive the page.
                auto page = std::make_unique<CCoSSettingsPage>(u, r, a);
                page->SetSheet(sheet);
                return page;
            });
        tesk::unitPageFactories().try_emplace(
            tesk::UnitPage::Vlan,
            [](unsigned u, const std::string&, int, CPrgs* r, CPrgsCfgActor* a, CCfgPropertySheet* sheet) {
                auto page = std::make_unique<VLANSettingsPage>(u, r, a);
                page->SetSheet(sheet);
                return page;
            });
        // The int argument means something different for each page: here it is the dialog id, 322
        // or 223, for the AUX channels it picks fast or slow, and class of service and VLAN ignore
        // it. The final false asks for the settings form, not the wizard's.
        tesk::unitPageFactories().try_emplace(
            tesk::UnitPage::TreskInterfaces,
            [](unsigned u, const std::string& type, int d, CPrgs* r, CPrgsCfgActor* a, CCfgPropertySheet*) {
                return std::make_unique<CTreskSettingTVPage>(d, u, type, r, a, false);
            });
        f.try_emplace(NodePage::CommandTimeouts, [](unsigned u, int, CPrgs* r, CPrgsCfgActor* a, CProtectionEQChecker*) {
            return std::make_unique<CNESPage2>(u, r, a);
        });
        f.try_emplace(NodePage::FaultHandling, [](unsigned u, int, CPrgs* r, CPrgsCfgActor* a, CProtectionEQChecker*) {
            return std::make_unique<CNESPage8>(u, r, a);
        });
        f.try_emplace(NodePage::Performance, [](unsigned u, int, CPrgs* r, CPrgsCfgActor* a, CProtectionEQChecker*) {
            return std::make_unique<COrvuSettingPage2>(u, std::string(), r, a);
        });
        return true;
    }();
    (void)once;
}

// Gives the caller a typed pointer for further set-up while the vector owns the page. The pointer
// is taken before the move, which empties the local one, and stays good when the vector grows,
// since that moves the owners and not the pages.
template <class Page, class... Args>
Page* Add(std::vector<std::unique_ptr<CCfgPropertyPage>>& pages, Args&&... args) {
    auto page = std::make_unique<Page>(std::forward<Args>(args)...);
    Page* raw = page.get();
    pages.push_back(std::move(page));
    return raw;
}

// The caller keeps the ownership. The pages are taken out again after the sheet closes, so it
// holds no pointers to them when the caller's vector and the sheet are destroyed.
void RunSheet(CCfgPropertySheet& sheet, const std::string& title,
              const std::vector<std::unique_ptr<CCfgPropertyPage>>& pages) {
    sheet.setApplyButton(false);
    sheet.setTitle(title);
    for (const auto& p : pages) sheet.addPage(p.get());
    sheet.doModal();
    for (const auto& p : pages) sheet.removePage(p.get());
}

// Factory defaults and backup: one page per unit that offers the service, walking the units in
// the model's order; none: the sheet's message.
template <class Page>
void OpenNodeWideSheet(std::uint32_t titleId, std::uint32_t noneId, bool (*offers)(unsigned)) {
    // Needs a live connection as well as a node; without either one it returns with no message.
    if (!Connected()) return;
    CQelNe* ne = Ne();
    if (!ne) return;
    // Declared before the pages so that it is destroyed after them: they are given the addresses
    // of its runner and actor.
    tesk::SheetRoad road;
    std::vector<std::unique_ptr<CCfgPropertyPage>> pages;
    std::vector<unsigned> units;
    // A lambda cannot call itself by name, hence the std::function. A unit is listed ahead of the
    // units below it: with units 1 and 2 at the top and 3 and 4 under 1, the order is 1, 3, 4, 2.
    std::function<void(unsigned)> walk = [&](unsigned parent) {
        unsigned count = 0;
        ne->GetChildFeCount(parent, count);
        for (unsigned i = 0; i < count; ++i) {
            unsigned child = 0;
            // A child whose number cannot be read is skipped together with everything below it;
            // its siblings are still visited.
            if (ne->GetChildFeNumber(parent, i, child) < 0) continue;
            units.push_back(child);
            unsigned grand = 0;
            ne->GetChildFeCount(child, grand);
            if (grand > 0) walk(child);
        }
    };
    walk(0);
    for (unsigned unit : units) {
        // The list can name units the model has no object for, so that is tested before the
        // service is.
        if (!ne->FindFe(unit) || !offers(unit)) continue;
        Page* page = Add<Page>(pages, unit, tesk::UnitTypeText(unit), &road.runner, &road.actor);
        // The tabs share one page class, so the unit's label is what tells them apart.
        page->SetPageTitle(UnitLabel(unit));
    }
    if (pages.empty()) {
        fw::interaction().message(tesk::NsString(noneId), fw::kOk | fw::kIconInformation, 0,
                                  cfgPageEnvironment().MainWindow());
        return;
    }
    CCfgPropertySheet sheet(cfgPageEnvironment().MainWindow());
    // Two sheets share this template: any title other than that of factory defaults leads to the
    // backup help.
    sheet.setHelpContext(titleId == tesk::IDS_NS_FACTORY_TITLE ? tesk::help::kFactoryDefaults
                                                               : tesk::help::kConfigurationBackup);
    RunSheet(sheet, tesk::NsString(titleId), pages);
}
}  // namespace

namespace tesk {

// Cancel stops a send between two items; the items not sent keep their marks.
SheetRoad::SheetRoad() : runner(false, cfgPageEnvironment().MainWindow()) {
    actor.m_pModel = cfgPageEnvironment().Model();
    actor.m_pLink = cfgPageEnvironment().Link();
    // The runner holds the address of its neighbour in the same object, so a SheetRoad has to stay
    // where it was constructed.
    runner.SetActor(&actor);
    // A page's read or a sheet's send on a silent node ends at its first unanswered command.
    runner.StopOnSilence();
}

// The order in which pages are added is the order of the tabs. Unit 0 is the node, whatever the
// type says. A type not listed here yields an empty vector, which OpenUnitSettingsSheet answers
// with a message. The runner, actor and sheet must outlive the returned pages.
std::vector<std::unique_ptr<CCfgPropertyPage>> BuildUnitSettingsPages(unsigned unit, const std::string& type,
                                                                      CPrgs* r, CPrgsCfgActor* a,
                                                                      CCfgPropertySheet* sheet) {
    std::vector<std::unique_ptr<CCfgPropertyPage>> pages;
    RegisterNodePages();
    if (unit == 0) {
        // The checker comes from the scope set by OpenUnitSettingsSheet; called from elsewhere,
        // this passes null.
        return MakeNodePages(ReadNodeFacts(), r, a, CurrentNeChecker());
    }
    if (type == "ORVU 19") {
        // In a pair the sheet covers both indoor units. With the pair 5 and 6, opening it from 6
        // gives one common interface page, then performance tabs for 5 and 6, and hardware reset
        // tabs for the same two when connected.
        const std::vector<unsigned> pair = ProtectedIndoorUnits(unit);
        const bool protectedPair = pair.size() == 2;
        if (protectedPair)
            Add<COrvuSettingPage1prot>(pages, 329, unit, r, a);
        else
            Add<COrvuSettingPage1>(pages, OperatingMode() == 1 ? 314 : 166, unit, type, r, a);
        for (unsigned u : protectedPair ? pair : std::vector<unsigned>{unit}) {
            auto* page = Add<COrvuSettingPage2>(pages, u, type, r, a);
            // Two tabs with the same heading would look alike, so the unit's name is added; a
            // single unit keeps the page's own title.
            if (protectedPair) page->SetPageTitle("Performance Management (" + UnitName(u) + ")");
        }
        if (HasFeature(25, unit)) Add<CfgOrvuSettingsAis>(pages, unit, type, r, a, 325);
        // Offline the reset page is left out, since there is no connected node to restart.
        if (Connected())
            for (unsigned u : protectedPair ? pair : std::vector<unsigned>{unit}) {
                auto* page = Add<COrvuSettingPageReset>(pages, u, type, r, a);
                if (protectedPair) page->SetPageTitle("Hardware Reset (" + UnitName(u) + ")");
            }
    } else if (type == "TV") {
        Add<COrvuSettingPage1>(pages, 166, unit, type, r, a);
        Add<COrvuSettingPage2>(pages, unit, type, r, a);
        if (HasFeature(25, unit)) Add<CfgOrvuSettingsAis>(pages, unit, type, r, a, 325);
    } else if (type == "TRESK") {
        // Operating mode 1 takes form 322, which hides the second capacity box; other modes take
        // 223. A null page, when nothing can be made for the id, just leaves the tab out.
        if (auto page = MakeUnitPage(UnitPage::TreskInterfaces, unit, type, OperatingMode() == 1 ? 322 : 223, r, a,
                                     sheet))
            pages.push_back(std::move(page));
        Add<COrvuSettingPage2>(pages, unit, type, r, a);
        // On this unit type feature 38 decides about the page; ORVU 19 and TV ask for feature 25.
        if (HasFeature(38, unit)) Add<CfgOrvuSettingsAis>(pages, unit, type, r, a, 325);
        if (Connected()) Add<COrvuSettingPageReset>(pages, unit, type, r, a);
    } else if (type == "TORM") {
        auto* ethernet = Add<TormEthernetSettings>(pages, unit, r, a);
        // The switch page needs a pointer to the SIO page, so the SIO page is built first, yet it
        // is added later to keep its tab behind the switch's. Moving the unique_ptr does not move
        // the page, so the pointer stays valid.
        auto sio = std::make_unique<TormSioSettings>(unit, r, a);
        auto* sw = Add<TormSwitchSettings>(pages, unit, sio.get(), r, a);
        pages.push_back(std::move(sio));
        Add<CfgOrvuSettingsAis>(pages, unit, type, r, a, 480);
        ethernet->SetSheet(sheet);
        sw->SetSheet(sheet);
        // Class of service only in an "ORVU 19" indoor unit whose software and the plug-in's have it.
        CQelNe* ne = Ne();
        // Null is carried through each step, so a plug-in whose unit or parent is unknown loses
        // the two extra pages and keeps the rest.
        CQelFe* fe = ne ? ne->FindFe(unit) : nullptr;
        CQelFe* parent = fe ? fe->GetParentFe() : nullptr;
        if (parent && parent->IsA() == 1 && TormCosSupported(unit))
            for (UnitPage p : {UnitPage::ClassOfService, UnitPage::Vlan})
                if (auto page = MakeUnitPage(p, unit, type, 0, r, a, sheet)) pages.push_back(std::move(page));
    } else if (type == "AUX") {
        // One page id is made twice, with 1 for fast and 0 for slow, and the title tells the two
        // tabs apart.
        for (const auto& [fast, tab] : {std::pair{1, "Fast channel"}, std::pair{0, "Slow channel"}})
            if (auto page = MakeUnitPage(UnitPage::AuxChannels, unit, type, fast, r, a, sheet)) {
                page->SetPageTitle(tab);
                pages.push_back(std::move(page));
            }
    } else if (type == "ZentriVantor" || type == "Cordane" || type == "PolviVantor") {
        // An installed radio hook supplies the whole list by itself; nothing has been added yet,
        // so returning here drops no page. Without the hook the sheet consists of the performance
        // page.
        if (auto& radio = nodeSettingsSeams().radioSettingsPages) return radio(unit, type, r, a);
        Add<COrvuSettingPage2>(pages, unit, type, r, a);
    }
    return pages;
}

void OpenUnitSettingsSheet(unsigned unit, const std::string& type) {
    auto& env = cfgPageEnvironment();
    // Resumed on every way out, an exception included.
    const AutoRefreshPause pause;
    tesk::SheetRoad road;
    // Created before the pages because some take its address while they are built; declared
    // earlier, it is also destroyed later than they are.
    CCfgPropertySheet sheet(env.MainWindow());
    std::vector<std::unique_ptr<CCfgPropertyPage>> pages;
    std::optional<CProtectionEQChecker> checker;
    if (unit == 0) checker.emplace(0);
    // Must stand before the pages are built, as the node's pages fetch the checker through
    // CurrentNeChecker. Declared after the checker, it clears the global pointer before the
    // checker goes.
    const NeCheckerScope scope(checker ? &*checker : nullptr);
    try {
        pages = BuildUnitSettingsPages(unit, type, &road.runner, &road.actor, &sheet);
    } catch (const SheetNotOpened&) {
        return;
    } catch (const std::bad_alloc&) {
        // The pages built so far are freed first, so that the message has memory to work with.
        pages.clear();
        fw::interaction().message(NsString(IDS_NS_OUT_OF_MEMORY), fw::kOk | fw::kIconError, 0, env.MainWindow());
        return;
    }
    // Taken after the pages exist but before the sheet runs, so it records the state ahead of the
    // user's changes.
    if (checker) checker->Remember();
    if (pages.empty()) {
        fw::interaction().message(NsString(IDS_NS_SETTINGS_NONE), fw::kOk | fw::kIconInformation, 0, env.MainWindow());
    } else {
        const std::string title = UnitSheetTitle(unit, type);
        sheet.setApplyButton(false);
        sheet.setTitle(title);
        sheet.setHelpContext(tesk::help::kUnitSettings);
        for (const auto& p : pages) sheet.addPage(p.get());
        const int result = sheet.doModal();
        for (const auto& p : pages) sheet.removePage(p.get());
        // The follow-up belongs to the node's sheet and to OK; Cancel skips it. The pages have
        // left the sheet by then but still exist.
        if (checker && result == fw::IdOk) RunNeSheetFollowUp(*checker);
    }
    // The pages go before the view is refreshed. The refresh also runs after Cancel and after the
    // "none" message, but not after the two early returns above.
    pages.clear();
    env.UpdateEquipmentView();
}

CProtectionEQChecker* CurrentNeChecker() {
    return g_neChecker;
}

// Call it once the pages are in the sheet, because the size asked for depends on them. Without an
// owner the sheet's own screen is used and the sheet is centred there.
void FitSheetOnOwner(fw::PropertySheet& sheet, QWidget* owner) {
    // Every tab shows: the tab bar asks for the width of all its tabs instead of scrolling them.
    if (auto* tabs = sheet.findChild<QTabBar*>()) tabs->setUsesScrollButtons(false);
    sheet.adjustSize();
    const QScreen* screen = owner ? owner->screen() : sheet.screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, sheet.width(), sheet.height());
    // A sheet larger than the free area of the screen is cut to it first; otherwise no position
    // could show it whole.
    QRect frame(QPoint(0, 0), sheet.size().boundedTo(area.size()));
    frame.moveCenter(owner ? owner->frameGeometry().center() : area.center());
    // Centred on its owner, but whole on the screen.
    frame.moveLeft(
        std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
    // QRect's bottom is top + height - 1, hence the + 1. With an area from 40 to 1079 and a frame
    // 600 high, the limit is 1079 - 600 + 1 = 480, so a centred top of 700 becomes 480 and the
    // frame ends at 1079. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp requires.
    frame.moveTop(
        std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
    sheet.resize(frame.size());
    sheet.move(frame.topLeft());
}

// Asks for a node but not for a connection, unlike the factory defaults and backup sheets. The
// features are those of the node, unit 0, and each group of pages they gate keeps its place among
// the tabs.
void OpenNetworkSettingsSheet() {
    if (!Ne()) return;
    tesk::SheetRoad road;
    std::vector<std::unique_ptr<CCfgPropertyPage>> pages;
    Add<OrvueIPSettings>(pages, &road.runner, &road.actor);
    Add<Orvue2kSettings>(pages, &road.runner, &road.actor);
    if (HasFeature(53, 0)) {
        Add<OrvueRoutingTable>(pages, &road.runner, &road.actor);
        Add<OrvueNTPSettings>(pages, &road.runner, &road.actor);
        Add<CNesTftpServer>(pages, &road.runner, &road.actor);
        Add<OrvueProxyARP>(pages, &road.runner, &road.actor);
    }
    Add<OrvueSNMPSettings>(pages, &road.runner, &road.actor);
    Add<OrvueFaultTrapPage>(pages, &road.runner, &road.actor);
    if (HasFeature(75, 0)) Add<OrvueDynamicRoutingTable>(pages, &road.runner, &road.actor);
    if (HasFeature(70, 0)) {
        Add<OrvueOSPF>(pages, &road.runner, &road.actor);
        Add<OrvueNeighbourTable>(pages, &road.runner, &road.actor);
    }
    QWidget* owner = cfgPageEnvironment().MainWindow();
    CCfgPropertySheet sheet(owner);
    sheet.setApplyButton(false);
    sheet.setTitle("Network Settings");
    sheet.setHelpContext(tesk::help::kNetworkSettings);
    for (const auto& p : pages) sheet.addPage(p.get());
    // Placed after the addPage loop so that the tab bar already has all its tabs when the width is
    // worked out.
    FitSheetOnOwner(sheet, owner);
    // OK's progress window opens over the sheet, not hidden behind it by the main window; it goes
    // back before the sheet ends, which would otherwise take it along.
    CPrgsDlg& progress = road.runner.GetDialog();
    // Saved and passed along because setParent without flags would turn the dialog into a plain
    // child widget inside the sheet instead of a window of its own.
    const Qt::WindowFlags flags = progress.windowFlags();
    progress.setParent(&sheet, flags);
    sheet.doModal();
    progress.setParent(owner, flags);
    for (const auto& p : pages) sheet.removePage(p.get());
}

void OpenFactoryDefaultsSheet() {
    // The page class and the test go together: a page is built just for the units that the test
    // accepts.
    OpenNodeWideSheet<CFactoryDefaults>(IDS_NS_FACTORY_TITLE, IDS_NS_FACTORY_NONE, &HasFactoryDefaults);
}

void OpenConfigurationBackupSheet() {
    OpenNodeWideSheet<CUnitCBSettingPage>(IDS_NS_BACKUP_TITLE, IDS_NS_BACKUP_NONE, &HasConfigurationBackup);
}

// Lets a caller fill the registries without opening a sheet; repeating the call changes nothing.
void RegisterBuiltInSettingsPages() { RegisterNodePages(); }

// Call it before the main window uses these commands. The assignments replace whatever handler a
// hook held, while the clock command at the end is appended to a list.
void installUnitSettingsSheets() {
    RegisterNodePages();
    // The hook counts units as int, the sheets as unsigned; 0 means the node on both sides.
    nodeSettingsSeams().unitSettingsSheet = [](int unit, const std::string& type) {
        OpenUnitSettingsSheet(static_cast<unsigned>(unit), type);
    };
    // The main frame's commands open these through its seams.
    nodeOpsSeams().networkSettingsSheet = [](CapwFrameWnd&) { OpenNetworkSettingsSheet(); };
    nodeOpsSeams().oscillatorCalibration = [](CapwFrameWnd& frame) { RunOscillatorCalibration(&frame); };
    nodeOpsSeams().portSettingsSheet = [](CapwFrameWnd& frame, long code) {
        return ports::OpenPortSettingsSheet(code, &frame);
    };
    toolSeams().factoryDefaultsSheet = [](CapwFrameWnd&) { OpenFactoryDefaultsSheet(); };
    toolSeams().configurationBackupSheet = [](CapwFrameWnd&) { OpenConfigurationBackupSheet(); };
    // Set Node Clock has no seam of the main frame: the page side adds its handler.
    shellSeams().frameExtensions.push_back([](CapwFrameWnd& frame) {
        // A frame that already handles this command keeps its handler. The test runs when the
        // extension is applied to a frame, not at installation, and it also keeps a second
        // installation from adding the handler twice.
        if (!frame.hasCommand(32188)) frame.onCommand(32188, [] { OpenSetClockDialog(); });
    });
}

}  // namespace tesk
