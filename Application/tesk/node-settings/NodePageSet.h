// Which pages the node's settings sheet holds, by node type and software, and where each page comes
// from: a page is made by the factory its own feature registers; a page without a factory is left
// out of the sheet.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCfgPropertyPage;
class CCfgPropertySheet;
class CPrgs;
class CPrgsCfgActor;
class CProtectionEQChecker;

namespace tesk {

enum class NodePage {
    OperationMode,           // without deferred protection items
    OperationModeProtected,  // with them
    CommandTimeouts,
    Branching,             // branching bridge of the nodes other than TRESK
    TreskBranchingSimple,  // the TRESK node's branching when it has only the first branching software
    TreskBranching,        // the TRESK node's full branching
    ManagementPorts,
    ManagementPortsMore,
    FaultHandling,
    Performance,
    ProtectionChangeOver,
};

// What the choice looks at: the node type and the yes/no of the node's software checks.
struct NodePageFacts {
    std::string nodeType;
    bool deferredProtection9 = false;   // check 9 (nodes other than TRESK)
    bool deferredProtection10 = false;  // check 10 (TRESK)
    bool branching4 = false;
    bool branching5 = false;
    bool branchingDialog14 = false;
    bool changeOver55 = false;
    bool measurements = false;  // the node has measurement attributes
};

struct NodePageChoice {
    NodePage page;
    int dialog = 0;  // the dialog the page uses where the node decides it, else 0
    bool operator==(const NodePageChoice&) const = default;
};

// The node's pages in the sheet's order.
std::vector<NodePageChoice> NodePageSet(const NodePageFacts& facts);

// Makes one page of the node's sheet (unit 0) for the sheet's runner and actor; the checker is the
// sheet's protection checker, for the operation-mode pages.
using NodePageFactory = std::function<std::unique_ptr<CCfgPropertyPage>(
    unsigned unit, int dialog, CPrgs* runner, CPrgsCfgActor* actor, CProtectionEQChecker* checker)>;
// The factories by page; the features that build a page register it here.
std::map<NodePage, NodePageFactory>& nodePageFactories();

// Pages of the unit sheets that their own features build: the TRESK card's interfaces, the AUX
// plug-in's fast and slow channels, the Ethernet plug-in's class of service and VLANs.
enum class UnitPage { TreskInterfaces, AuxChannels, ClassOfService, Vlan };
// Makes one such page for unit (of that type) with the dialog the sheet chooses (for the AUX
// channels: 1 fast, 0 slow), the sheet's runner and actor, and the sheet for pages sharing its value.
using UnitPageFactory = std::function<std::unique_ptr<CCfgPropertyPage>(
    unsigned unit, const std::string& type, int dialog, CPrgs* runner, CPrgsCfgActor* actor,
    CCfgPropertySheet* sheet)>;
std::map<UnitPage, UnitPageFactory>& unitPageFactories();
// The page from its factory; null when none is registered or it gives none.
std::unique_ptr<CCfgPropertyPage> MakeUnitPage(UnitPage page, unsigned unit, const std::string& type,
                                               int dialog, CPrgs* runner, CPrgsCfgActor* actor,
                                               CCfgPropertySheet* sheet);

// The pages made for facts, in order; pages without a factory (or whose factory gives none) are
// left out.
std::vector<std::unique_ptr<CCfgPropertyPage>> MakeNodePages(const NodePageFacts& facts, CPrgs* runner,
                                                             CPrgsCfgActor* actor,
                                                             CProtectionEQChecker* checker);

// Registers the factories of the pages built in this folder (once; a factory registered before is
// kept). Sheets do this themselves; tests that swap factories call it first so they restore a
// complete set.
void RegisterBuiltInSettingsPages();

}  // namespace tesk
