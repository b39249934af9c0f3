/*
 * Chooses and builds the pages of the radio and hop settings sheets, and hooks these builders into
 * the node settings and node operations through callbacks. Where the choice of pages depends on
 * the node, the node is read first, and a failed read is reported to the user instead of opening a
 * sheet. The builders hand each page the caller's runner and actor as plain pointers, so both must
 * outlive the pages.
 */
#include "radio-hop/RadioHopSheets.h"

#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "families/FamilyNe.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "node-settings/CallActor.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/FarIdPages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/PerformancePage.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/UnitSheets.h"
#include "radio-hop/FactoryReportPage.h"
#include "radio-hop/FadingMarginDlg.h"
#include "radio-hop/HopProtectedPages.h"
#include "radio-hop/HopSinglePage.h"
#include "radio-hop/PolviHopPage.h"
#include "radio-hop/PolviRadioPages.h"
#include "radio-hop/RadioKit.h"
#include "radio-hop/RadioRules.h"
#include "radio-hop/ZentriProtPages.h"
#include "radio-hop/ZentriRadioPage.h"
#include "shell/equipment/Composition.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "ui/Interaction.h"
#include "ui/PropertySheet.h"

using tesk::cfgPageEnvironment;

namespace radiohop {

namespace {
// The node's status once before the radio pages decide what they show; the run's result.
long ScanNodeStatus() {
    auto* family = dynamic_cast<CQelFamilyNe*>(Ne());
    // With no family node or no connection there is nothing to scan, and the 0 returned counts as
    // success, so offline sheets still open.
    if (!family || !Connected()) return 0;
    CPrgs runner(kCaptionRefreshing, false, cfgPageEnvironment().MainWindow());
    // The scan writes into this buffer through a reference captured by the lambda, so it must live
    // until Send returns.
    std::vector<BYTE> buffer(4096);
    CCallActor scan(
        [&] {
            bool changed = false;
            CQelProgressInfo progress;
            return family->ScanStatusOnlyNE(changed, cfgPageEnvironment().Link(), progress, buffer.data());
        },
        "Reading the node status...");
    runner.SetActor(&scan);
    runner.StopOnSilence();
    return runner.Send();
}

// A read the pages' choice depends on did not get its answer: the user is told, and no sheet opens on
// a guess.
bool SheetReadFailed(long r, const std::string& what) {
    // Returns true when the caller must stop, after the user has been told why. Zero and positive
    // results pass silently; a negative one is tested for cancellation first, then for a refusal
    // with a reason, and only what remains is reported as a node that does not answer.
    if (r >= 0) return false;
    QWidget* parent = cfgPageEnvironment().MainWindow();
    if (r == RESULT_CANCELLED)
        TellReadCancelled(what, parent);
    else if (const std::string refusal = QelRefusalText(r); !refusal.empty())
        // The node answered: its reason, not a node to check.
        fw::interaction().message(QelWithRefusal(what + " could not be read.", refusal), fw::kOk | fw::kIconError, 0,
                                  parent);
    else
        fw::interaction().message("The node does not answer. " + what + " could not be read.", fw::kOk | fw::kIconError,
                                  0, parent);
    return true;
}

std::string Slot(unsigned unit) {
    return SlotName(FindUnit(unit));
}
}  // namespace

bool OpenRadioCorrectionSheet(unsigned unit, const std::string& title, QWidget* parent) {
    // The page's read and OK's send wait on the node: Cancel ends them.
    tesk::SheetRoad road;
    // The page keeps pointers into road, and the sheet holds a pointer to the page, so the order
    // of declaration matters: locals are destroyed in reverse, sheet first and road last.
    CZentriOU1BPage1 page(unit, &road.runner, &road.actor);
    CCfgPropertySheet sheet(parent);
    sheet.setApplyButton(false);
    sheet.setTitle(title);
    sheet.addPage(&page);
    const bool ok = sheet.doModal() == fw::IdOk;
    // The page is a local that the sheet does not own, so it is taken out before either is
    // destroyed.
    sheet.removePage(&page);
    // The values are sent only after OK; the returned flag tells the caller whether the user
    // confirmed.
    if (ok) road.actor.SaveAll();
    return ok;
}

PageList BuildZentriRadioPages(unsigned unit, const std::string& type, CPrgs* r, CPrgsCfgActor* a) {
    PageList pages;
    long read = 0;
    // The read result starts at 0 and is checked before the method is used, since a wrong method
    // would pick the wrong kind of page.
    const int method = ProtectionMethod(&read);
    // Throwing, rather than returning an empty list, stops the caller from opening a sheet once
    // the user has seen the message.
    if (SheetReadFailed(read, "The radio's protection method")) throw tesk::SheetNotOpened{};
    CNodeComposition composition(Ne());
    const bool pair = IsProtectedPair(IsProtectedRadio(unit), composition.m_nZentriRadiosOU12A,
                                      composition.m_nZentriRadiosOU1, tesk::OperatingMode());
    // The status is refreshed before any page is constructed, so the pages start from current
    // values.
    if (SheetReadFailed(ScanNodeStatus(), "The node's status")) throw tesk::SheetNotOpened{};
    const RadioPage kind = RadioPageFor(pair, method);
    if (kind == RadioPage::Single) {
        pages.push_back(std::make_unique<CZentriOU1BPage1>(unit, r, a));
        pages.push_back(std::make_unique<COrvuSettingPage2>(unit, type, r, a));
        return pages;
    }
    const PairInfo info = ProtectedPair(unit);
    if (kind == RadioPage::HotStandby)
        pages.push_back(std::make_unique<CZentriOU1BPage1prot>(unit, r, a));
    else
        pages.push_back(std::make_unique<CZentriOU1BPage1Divprot>(unit, r, a));
    // Each radio of the pair gets its own performance page, with the slot in the title because the
    // two would otherwise look alike.
    for (unsigned u : {info.first, info.second}) {
        auto page = std::make_unique<COrvuSettingPage2>(u, type, r, a);
        page->SetPageTitle("Performance Management (" + Slot(u) + ")");
        pages.push_back(std::move(page));
    }
    return pages;
}

PageList BuildPolviRadioPages(unsigned unit, const std::string& type, CPrgs* r, CPrgsCfgActor* a) {
    PageList pages;
    pages.push_back(std::make_unique<CPolviOU1BPage1>(unit, r, a));
    // The main page is added even when the unit is not found; the capability questions are asked
    // only for a unit that exists.
    if (FindUnit(unit)) {
        if (HasCapability(6, unit)) pages.push_back(std::make_unique<COrvuSettingPage2>(unit, type, r, a));
        // Channel spacing needs a live connection as well as the capability, so it is missing from
        // an offline sheet.
        if (HasCapability(59, unit) && Connected()) pages.push_back(std::make_unique<CPolviOU1BPage4>(unit, r, a));
    }
    return pages;
}

// Returns an empty list when there is no hop to show or the read failed; OpenHopSettingsSheet then
// opens nothing.
PageList BuildHopSettingsPages(int hopItem, CPrgs* r, CPrgsCfgActor* a) {
    PageList pages;
    const int hop = hopItem - kHopBase;
    if (hop <= 0) return pages;
    CQelFarNode* node = FindFarNodeOfHop(hop);
    // The null test must come first, since the label and the hop are both taken from the node.
    if (!node || FormatHopLabel(node).empty() || !node->GetHop()) return pages;
    long read = 0;
    const int method = ProtectionMethod(&read);
    if (SheetReadFailed(read, "The hop's protection method")) return pages;
    CQelPtrDoublet<CQelFarFe> fars;
    node->GetHop()->GetFarRadio(fars);
    // A far radio that is absent counts as type 0, so HopPageFor can still choose when only one
    // end radio, or none, is known.
    const int typeA = fars.a ? fars.a->IsA() : 0;
    const int typeB = fars.b ? fars.b->IsA() : 0;
    switch (HopPageFor(true, node->GetHop()->IsProtectedHop(), typeA, typeB)) {
        case HopPage::ZentriSingle:
            pages.push_back(std::make_unique<CHopPageZentriSingleSetting>(hopItem, r, a));
            break;
        case HopPage::ZentriProtected:
            // The protection method matters only for a protected hop, where it selects between the
            // hot standby page and the diversity one; the radio page follows in both cases.
            if (HotStandbyMethod(method))
                pages.push_back(std::make_unique<CHopPageZentriProtectedHopSetting>(hopItem, r, a));
            else
                pages.push_back(std::make_unique<CHopPageZentriProtectedHopSettingDiv>(hopItem, r, a));
            pages.push_back(std::make_unique<CHopPageZentriRadioSetting>(hopItem, r, a));
            break;
        case HopPage::PolviSingle:
            pages.push_back(std::make_unique<CHopPagePolviSingleSetting>(hopItem, r, a));
            break;
        case HopPage::None:
            break;
    }
    return pages;
}

void OpenHopSettingsSheet(int hopItem) {
    auto& env = cfgPageEnvironment();
    // A hop sheet works on the live node, so it needs connection state 2, a model, a link and a
    // node; otherwise the request is dropped silently.
    if (env.ConnectionState() != 2 || !env.Model() || !env.Link() || !Ne()) return;
    CQelFarNode* node = FindFarNodeOfHop(hopItem - kHopBase);
    if (!node) return;
    // Declared before the pages because they hold pointers to its runner and actor.
    tesk::SheetRoad road;
    PageList pages = BuildHopSettingsPages(hopItem, &road.runner, &road.actor);
    if (pages.empty()) return;
    fw::PropertySheet sheet({}, env.MainWindow());
    sheet.setApplyButton(false);
    sheet.setTitle(RhFormat(RhString(IDS_RH_HOP_TITLE), {FormatHopLabel(node)}));
    for (const auto& p : pages) sheet.addPage(p.get());
    sheet.doModal();
    // The list still owns the pages, so the sheet must let go of them before both go out of scope.
    for (const auto& p : pages) sheet.removePage(p.get());
}

}  // namespace radiohop

namespace tesk {
// Must run before the settings are first opened, as the seams reach these builders only through
// the callbacks set here.
void installRadioHopSettings() {
    // A node file is sent only after a first-family radio that the node refuses as it stands has
    // been corrected: its radio page alone, sent with OK.
    nodeOpsSeams().radioSettingsSheet = [](CapwFrameWnd& frame, int unit, const std::string& title) {
        return radiohop::OpenRadioCorrectionSheet(static_cast<unsigned>(unit), title, &frame);
    };
    auto& seams = nodeSettingsSeams();
    seams.radioSettingsPages = [](unsigned unit, const std::string& type, CPrgs* r, CPrgsCfgActor* a) {
        // Only the exact type "PolviVantor" gets the second-family pages; any other type string
        // falls to the first-family builder.
        return type == "PolviVantor" ? radiohop::BuildPolviRadioPages(unit, type, r, a)
                                     : radiohop::BuildZentriRadioPages(unit, type, r, a);
    };
    seams.radioIdentificationPages = [](NodeSettingsSeams::PageList& pages, unsigned unit, const std::string& type,
                                        CPrgs* r, CPrgsCfgActor* a) {
        // The page is appended to the list the caller passes in, and the capability is asked only
        // for the two types named.
        if ((type == "ZentriVantor" || type == "Cordane") && radiohop::HasCapability(39, unit))
            pages.push_back(std::make_unique<CKAPUFactoryRep>(unit, type, r, a));
    };
    seams.hopSettingsSheet = [](int key) { radiohop::OpenHopSettingsSheet(key); };
    installFadingMargin();
}
}  // namespace tesk
