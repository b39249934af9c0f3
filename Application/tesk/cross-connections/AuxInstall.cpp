/*
 * Assembles the fault settings sheet and registers the entry points through which other windows
 * open the AUX pages. The hooks are plain callbacks, so the callers need not know the page
 * classes. The sheet's pages share one runner and one actor, which live on the stack until the
 * modal call returns.
 */
#include "cross-connections/AuxInstall.h"

#include <memory>
#include <new>
#include <vector>

#include "cross-connections/AuxFastSlowPage.h"
#include "cross-connections/AuxIoPage.h"
#include "cross-connections/AuxPagesCommon.h"
#include "cross-connections/AuxPiccPage.h"
#include "cross-connections/AuxPppPage.h"
#include "cross-connections/FaultPiccPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodePageSet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SelectObjDlg.h"
#include "shell/app/HelpTopics.h"
#include "shell/equipment/Composition.h"
#include "shell/ops/OpsSeams.h"
#include "ui/Interaction.h"

namespace tesk {

// Runner and actor are declared before the pages, and the sheet after them. Destruction runs in
// reverse, so neither the sheet nor a page outlives what it points to.
void RunFaultSettingsSheet() {
    auto& env = cfgPageEnvironment();
    CPrgs runner;
    CPrgsCfgActor actor;
    actor.m_pModel = env.Model();
    actor.m_pLink = env.Link();
    runner.SetActor(&actor);
    std::vector<std::unique_ptr<CCfgPropertyPage>> pages;
    try {
        if (aux::Connected()) {
            auto alarms = std::make_unique<CFaultPICC>(0, &runner, &actor);
            // A failed read of the fault heap ends the function: no sheet opens, not even for the
            // AUX pages.
            if (alarms->ReadFaultHeap() < 0) return;
            pages.push_back(std::move(alarms));
        }
        if (CNodeComposition().m_nAuxUnits > 0) {
            pages.push_back(std::make_unique<CAuxPICC>(0, &runner, &actor));
            pages.push_back(std::make_unique<CAUXIOSPage>(0, &runner, &actor));
        }
    } catch (const std::bad_alloc&) {
        fw::interaction().message(NsString(IDS_NS_OUT_OF_MEMORY), fw::kOk | fw::kIconError, 0, env.MainWindow());
        return;
    }
    // Reached with no pages when the node is not connected and has no AUX units.
    if (pages.empty()) return;
    CCfgPropertySheet sheet(env.MainWindow());
    sheet.setApplyButton(false);
    sheet.setTitle("Fault Settings");
    sheet.setHelpContext(help::kFaultSettings);
    for (auto& p : pages) sheet.addPage(p.get());
    sheet.doModal();
}

void installAuxChannelPages() {
    nodeSettingsSeams().pppCrossConnectionSheet = [] { RunAuxPppSheet(); };
    toolSeams().auxPppSheet = [](CapwFrameWnd&) { RunAuxPppSheet(); };
    toolSeams().faultSettingsSheet = [](CapwFrameWnd&) { RunFaultSettingsSheet(); };
    // try_emplace keeps a factory already registered for this page kind, so a second call changes
    // nothing here.
    unitPageFactories().try_emplace(
        UnitPage::AuxChannels,
        [](unsigned unit, const std::string& type, int fast, CPrgs* r, CPrgsCfgActor* a,
           CCfgPropertySheet*) -> std::unique_ptr<CCfgPropertyPage> {
            return std::make_unique<CAUXSPageFastSlow>(fast, unit, type, r, a);
        });
}

}  // namespace tesk
