// Which loopback pages a node gets: one per indoor unit, radio or protected hop, and one for the
// first TORM plug-in unit met.
#pragma once
#include <string>
#include <vector>

class CQelNe;

enum class LoopbackPageKind { IndoorUnit, OutdoorUnit, ProtectedHop, Torm };

struct LoopbackPagePlan {
    LoopbackPageKind kind;
    unsigned unit;
    int partner = -1;  // the protected hop's second radio
};

std::vector<LoopbackPagePlan> PlanLoopbackPages(CQelNe* ne);
