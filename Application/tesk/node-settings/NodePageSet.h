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

// The pages made for facts, in order; pages without a factory (or whose factory gives none) are
// left out.
std::vector<std::unique_ptr<CCfgPropertyPage>> MakeNodePages(const NodePageFacts& facts, CPrgs* runner,
                                                             CPrgsCfgActor* actor,
                                                             CProtectionEQChecker* checker);

}  // namespace tesk
