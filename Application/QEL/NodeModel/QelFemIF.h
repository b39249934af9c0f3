// What the node model needs of the far-end manager of a network element.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class COvraCore;
class CQelFe;
class CQelNe;
class CQelProgressInfo;

// The base holds no far nodes; the far-end model derives the real manager.
class CQelFemIF {
public:
    virtual ~CQelFemIF() = default;
    virtual bool HasFarNodes() const { return false; }
    virtual long BuildUpFarNodes(int protection, COvraCore* link, std::uint8_t* buffer,
                                 CQelProgressInfo& progress) {
        return 0;
    }
    virtual long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress,
                            std::uint8_t* buffer) {
        changed = false;
        return 0;
    }
    // The far node itself for unit 0, else its unit; null when none.
    virtual CQelFe* FindFEMFe(int hop, int unit) { return nullptr; }
    // The far nodes the user reaches, each the root of its units.
    virtual std::vector<CQelFe*> FarNodeUnits() { return {}; }
    // Whether a far node holds an edit the node has not confirmed.
    virtual void IsDirty(bool& dirty) {}
    // The hops that have a far node now.
    virtual std::vector<int> FarEndHops() { return {}; }
};

// The far-end manager a new network element gets; the far-end model makes it.
std::unique_ptr<CQelFemIF> QelMakeFarEndManager(CQelNe& ne);
