// What the AUX pages share: the model's node and its auxiliary contexts, unit titles, and running
// a context's actor on the progress runner's worker with the failure rule of the settings pages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CCfgObject;
class CQelNe;
class CQelFe;
class CQelAuxCCContext;
class CQelAuxFaultContext;
class CQelProgressActor;
class CPrgsCfgActor;
class QWidget;

namespace tesk::aux {

CQelNe* Ne();
CQelAuxCCContext* CCContext();
CQelAuxFaultContext* FaultContext();
bool Connected();
// Operating mode 2 with more than one indoor unit.
bool ProtectedPairMode();
// "SLOT%d:%s" in the protected pair mode, else slot name, ": " and type name.
std::string UnitTitle(CQelFe* fe);
std::string UnitCaption(CQelFe* fe, bool isProtected);
// Runs the actor (refresh or send) under a runner with that caption; shows the failures unless only
// cancelled with nothing failed in pageActor. Returns the actor's result.
long RunActor(CQelProgressActor* actor, int captionId, bool canCancel, bool send, CPrgsCfgActor* pageActor,
              QWidget* parent);
// After a send the user cancelled with no failure listed (the list would have said it): tells that
// the connections not sent yet did not reach the node. what: "the PI bit cross-connections", ...
void TellCancelledSend(long result, CQelProgressActor* actor, CPrgsCfgActor* pageActor, const std::string& what,
                       QWidget* parent);

// Values and status of items as a page found them, for its Cancel. Kept apart from the items' own
// undo point, which other pages of the sheet move when they read.
class ItemUndo {
public:
    void Take(CCfgObject* item);
    void Restore();

private:
    struct Entry {
        CCfgObject* item;
        std::string value;
        std::uint32_t status;
    };
    std::vector<Entry> m_entries;
};

}  // namespace tesk::aux
