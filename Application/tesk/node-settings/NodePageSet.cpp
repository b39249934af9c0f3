/*
 * Decides which pages the node's settings sheet shows and builds them. NodePageSet turns the
 * node's facts into an ordered list of page and dialog choices, and MakeNodePages runs that list
 * through the registered factories. Unit pages have a factory map of their own and are made one at
 * a time by MakeUnitPage.
 */
#include "node-settings/NodePageSet.h"

#include "node-settings/CfgPropertyPage.h"

namespace tesk {

std::vector<NodePageChoice> NodePageSet(const NodePageFacts& f) {
    const bool tresk = f.nodeType == "Vantor TRESK";
    std::vector<NodePageChoice> set;
    // Each node family has its own software check; the other family's flag is ignored here.
    const bool deferred = tresk ? f.deferredProtection10 : f.deferredProtection9;
    if (deferred)
        set.push_back({NodePage::OperationModeProtected, 312});
    else
        set.push_back({NodePage::OperationMode, 157});
    set.push_back({NodePage::CommandTimeouts});
    // Other nodes get the plain branching page whatever their software. A TRESK node gets the full
    // page if branching5 holds, even when branching4 holds too, and no branching page when neither
    // does.
    if (!tresk)
        set.push_back({NodePage::Branching});
    else if (f.branching5)
        set.push_back({NodePage::TreskBranching, f.branchingDialog14 ? 215 : 319});
    else if (f.branching4)
        set.push_back({NodePage::TreskBranchingSimple, 328});
    set.push_back({NodePage::ManagementPorts});
    set.push_back({NodePage::ManagementPortsMore});
    set.push_back({NodePage::FaultHandling});
    if (f.measurements) set.push_back({NodePage::Performance});
    if (!tresk && f.changeOver55) set.push_back({NodePage::ProtectionChangeOver});
    return set;
}

std::map<NodePage, NodePageFactory>& nodePageFactories() {
    // Built on the first call, so code that registers a factory during static initialisation finds
    // the map ready.
    static std::map<NodePage, NodePageFactory> factories;
    return factories;
}

std::map<UnitPage, UnitPageFactory>& unitPageFactories() {
    static std::map<UnitPage, UnitPageFactory> factories;
    return factories;
}

std::unique_ptr<CCfgPropertyPage> MakeUnitPage(UnitPage page, unsigned unit, const std::string& type,
                                               int dialog, CPrgs* runner, CPrgsCfgActor* actor,
                                               CCfgPropertySheet* sheet) {
    const auto& factories = unitPageFactories();
    const auto it = factories.find(page);
    // An empty std::function throws when called, so an entry without a target counts as not
    // registered.
    if (it == factories.end() || !it->second) return nullptr;
    return it->second(unit, type, dialog, runner, actor, sheet);
}

std::vector<std::unique_ptr<CCfgPropertyPage>> MakeNodePages(const NodePageFacts& facts, CPrgs* runner,
                                                             CPrgsCfgActor* actor,
                                                             CProtectionEQChecker* checker) {
    std::vector<std::unique_ptr<CCfgPropertyPage>> pages;
    const auto& factories = nodePageFactories();
    for (const NodePageChoice& c : NodePageSet(facts)) {
        const auto it = factories.find(c.page);
        if (it == factories.end() || !it->second) continue;
        // A factory may return null; such a page is dropped, and the pages after it keep their
        // order.
        if (auto page = it->second(0, c.dialog, runner, actor, checker)) pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace tesk
