// Seams through which later subsystems plug their cores into the application object.
#pragma once
#include <functional>
#include <memory>

#include "base/Result.h"

class CTeskApp;
class CQel;
class CQelNe;

namespace tesk {

// A long-lived core as the application owns it. Init runs right after creation (the fault core reads
// the units' fault status there, the cross-connection core registers its node-file object with the
// model); Close runs once before the core is destroyed.
class ShellCore {
public:
    virtual ~ShellCore() = default;
    virtual base::Result Init() { return base::kOk; }
    virtual void Close() {}
    // The connection state dropped to 0 (the privilege core forgets its cached access values).
    virtual void OnNothingOpen() {}
};

// The node model as the shell sees it; the model library plugs in an adapter over CQel.
class ModelCore : public ShellCore {
public:
    virtual CQel* GetQel() = 0;
    virtual CQelNe* GetNodePtr() = 0;
    // The element kept alive while held; by default one that lives as long as the core.
    virtual std::shared_ptr<CQelNe> GetNode() { return std::shared_ptr<CQelNe>(std::shared_ptr<CQelNe>(), GetNodePtr()); }
};

enum class CoreKind {
    Model,            // node model (CQel)
    Report,           // configuration report (CRPVCore)
    Fault,            // fault management (CFMTCore), connected only
    Performance,      // performance (CPMCore), connected only
    CrossConnection,  // cross-connections (CCCOCore)
    Privilege,        // node security (CSecPrivilegeCore)
    Count
};

// Null when the core cannot be made (reported as out of memory); an unset factory leaves the core absent.
using CoreFactory = std::function<std::unique_ptr<ShellCore>(CTeskApp&)>;

// Called for the privilege core after it is made; attaches it to the link.
using PrivilegeAttach = std::function<base::Result(CTeskApp&, ShellCore&)>;

}  // namespace tesk
