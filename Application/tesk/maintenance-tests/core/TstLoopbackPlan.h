// Which loopback pages a node gets: one per indoor unit, radio or protected hop, and one for the
// first TORM plug-in unit met (the one of the active indoor unit; both while that unit is not read).
#pragma once
#include <string>
#include <vector>

class CQelNe;

enum class LoopbackPageKind { IndoorUnit, OutdoorUnit, ProtectedHop, Torm };

struct LoopbackPagePlan {
    LoopbackPageKind kind;
    unsigned unit;
    int partner = -1;  // the protected hop's second radio
    // Why a TORM page shares the window with another: what was not read. Only the first of them
    // holds the far-end TORM loops.
    std::string note;
    bool farEnd = true;
};

extern const char* const kTormActiveNotRead;

std::vector<LoopbackPagePlan> PlanLoopbackPages(CQelNe* ne);
