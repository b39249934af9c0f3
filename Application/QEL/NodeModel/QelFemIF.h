// What the node model needs of the far-end manager of a network element.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class COvraCore;
class CQelFe;
class CQelNe;
class CQelProgressActor;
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
    // A far node the user reaches, named by its hop, with the units its edits live in: the
    // far node itself first, then its indoor units, radios and plug-ins.
    struct FarNodeUnitList {
        std::string name;
        std::vector<CQelFe*> units;
    };
    virtual std::vector<FarNodeUnitList> FarNodeUnits() { return {}; }
    // Whether a far node holds an edit the node has not confirmed.
    virtual void IsDirty(bool& dirty) {}
    // The hops that have a far node now.
    virtual std::vector<int> FarEndHops() { return {}; }
    // The hops whose far node the last status scan could not read, each with the scan's result: a
    // far node that refused is told from one that did not answer.
    struct FailedHop {
        int hop;
        long result;
    };
    virtual std::vector<FailedHop> ScanFailedHops() const { return {}; }
    // BuildUpFarNodes through a sink of its own. What a far end failed to give is added to notRead
    // (when given) for the user to hear; not when the near node stopped answering, which the caller
    // says once for every read it cut short. The build's result.
    long BuildFarEndsListing(int protection, COvraCore* link, std::uint8_t* buffer, CQelProgressActor* notRead);
};

// The far-end manager a new network element gets; the far-end model makes it.
std::unique_ptr<CQelFemIF> QelMakeFarEndManager(CQelNe& ne);
