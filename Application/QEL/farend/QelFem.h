// The far-end manager of a network element: derives the hops from the near radios, asks the
// near node's far-end manager unit what stands behind each hop, builds one far node per hop
// and answers lookups, status scans and the question whether the far end must be rebuilt.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NodeModel/LoopbackStrategies.h"
#include "NodeModel/QelFemIF.h"
#include "farend/HopInfo.h"
#include "farend/QelFarNode.h"

class CQelNe;
class CQelFarFe;
using BYTE = unsigned char;

// Definition of the item that tells which Tarvex of a hop the far-end manager manages.
constexpr unsigned kDefManagedTarvex = 20387;

struct near_hop_info {
    int hop;
    bool up;
    // The node refused the hop's status query, or answered it with no number: the hop is neither up
    // nor down. The query's result.
    long refused = 0;
};

class CQelFem : public CQelFemIF, public CQelLoopbackFemIF {
public:
    static constexpr int kHops = 4;

    explicit CQelFem(CQelNe* near = nullptr) : m_near(near) {}
    ~CQelFem() override;
    CQelFem(const CQelFem&) = delete;
    CQelFem& operator=(const CQelFem&) = delete;

    void SetNearEndNode(CQelNe* near) { m_near = near; }
    CQelNe* GetNearNode() const { return m_near; }
    void EnableFEM() { m_enabled = true; }
    void DisableFEM() { m_enabled = false; }
    bool IsFEMEnabled() const { return m_enabled; }

    // CQelFemIF
    bool HasFarNodes() const override { return Active() && !m_farNodes.empty(); }
    // The network element only calls this with far-end management supported: it enables it.
    long BuildUpFarNodes(int protection, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) override;
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    CQelFe* FindFEMFe(int hop, int unit) override;
    std::vector<FarNodeUnitList> FarNodeUnits() override;
    void IsDirty(bool& dirty) override;
    std::vector<int> FarEndHops() override;
    std::vector<FailedHop> ScanFailedHops() const override { return m_scanFailedHops; }

    // The build proper: QEL_E_FEM_DISABLED while management is off; QEL_E_NODE_SILENT or
    // QEL_E_CONNECTION_LOST when the near node did not answer its own hop queries.
    long BuildFarNodes(int protection, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    // QEL_E_CONNECTION_LOST, QEL_E_NODE_SILENT when the near node left this thread's last command
    // unanswered (a far node's silence is not the near node's), else 0.
    static long NearNodeSilence(COvraCore* link);
    // Rebuilds with a sink and buffer of its own, under the model lock; what the far ends failed to
    // give goes to notRead (BuildFarEndsListing). The build's result.
    long RefreshFEMmodel(COvraCore* link, CQelProgressActor* notRead = nullptr);
    // The hops of the last build whose far node was not built, each with why (the read's result).
    const std::map<int, long>& GetBuildFailures() const { return m_buildFailures; }
    // Of those, the far ends there was one to read (the hop was up or its state not read), each with the
    // build's result and what failed ("Far-end equipment structure: illegal command"). A far end behind a
    // hop the node reports down is no failure.
    struct FarEndNotRead {
        long result = 0;
        std::string why;
    };
    const std::map<int, FarEndNotRead>& GetFarEndsNotRead() const { return m_farEndsNotRead; }
    // True when a hop's state changed since the last build, or a far end left out while its hop was up
    // may be there now. A hop whose state the node did not give is no change.
    bool NeedRefreshment(COvraCore* link);
    // The hops whose state the last NeedRefreshment did not read (the result in refused) and whose far end
    // the picture shows, or misses although the hop was up.
    std::vector<near_hop_info> HopsNotRead() const;
    bool ScrewUp(COvraCore* link);
    long QueryHopUp(bool& up, COvraCore* link, int hop, CQelProgressInfo* progress);
    // The far end's managed tarvex of hop as the far-end manager answers it (0..3 while the hop is up,
    // another number while it is down); the read's failure, else 0. Throws std::bad_alloc.
    static long ReadManagedTarvex(long& tarvex, COvraCore* link, int hop);
    const std::vector<near_hop_info>& GetHopStatusList() const { return m_hopStatus; }

    // True when the near radios of hop, as the last status scan read them, say the hop is down: none up,
    // none unread. Its far node can't be reached then.
    bool NearEndSaysHopDown(int hop) const;

    void EnableStatusScan(int hop);
    void DisableStatusScan(int hop);
    bool IsStatusScanEnabled(int hop) const;

    // CQelLoopbackFemIF
    CQelFarNode* GetFarNode(int hop) override;
    int GetHopIDFromNearRadio(BYTE slot) override;

    void GetFarNodes(std::vector<CQelFarNode*>& nodes);
    CQelFarFe* FindFarFe(int hop, int unit);

    // The hop of a near radio slot; QEL_E_NO_HOP for a slot that is no radio slot.
    static long GetHopIdFromRadio(int& hop, int& radioIndex, bool& isProtected, BYTE slot, int protection);

protected:
    long CreateHopInfo(hop_info& info, int protection);
    long FarEndTypeCheckFromNode(int hop, COvraCore* link, BYTE* buffer, std::string& type,
                                 CQelProgressInfo& progress);
    long NodeTypeCheckFromNode(int hop, COvraCore* link, BYTE* buffer, std::string& type,
                               CQelProgressInfo& progress);
    static long FarEndTypeCheck(const std::string& type);
    static long NodeTypeCheck(const std::string& type);
    long BirthFarNode(CQelFarNode*& node, const std::string& type, int hop);
    void DeleteFarNodes();

private:
    // On, and not switched off by the network element since (a near rebuild on a node that no
    // longer manages far ends leaves the old far nodes unreachable).
    bool Active() const;
    std::vector<near_hop_info> CreateHopStatusList(COvraCore* link);
    // a: the fresh list, b: the stored one.
    static bool CompareHopStatusLists(const std::vector<near_hop_info>& a,
                                      const std::vector<near_hop_info>& b);
    // One hop's far node, its type checked and built (null when it failed); typeUnread when the far
    // end's type could not be read.
    long BuildFarNode(CQelFarNode*& built, int hop, hop_info& info, COvraCore* link, BYTE* buffer,
                      CQelProgressInfo& progress, bool& typeUnread);
    long TypeRead(int hop, unsigned unit, COvraCore* link, BYTE* buffer, std::string& type,
                  CQelProgressInfo& progress);
    // Scan flags by hop id 1..4 (slot 0 unused), carried into far nodes built later.
    bool m_scanFlags[kHops + 1] = {false, false, false, false, false};
    bool m_enabled = false;
    CQelNe* m_near;
    // Visited in falling hop order, as the far nodes are listed.
    std::map<int, CQelFarNode*, std::greater<int>> m_farNodes;
    std::map<int, long> m_buildFailures;
    std::map<int, FarEndNotRead> m_farEndsNotRead;
    std::vector<FailedHop> m_scanFailedHops;
    std::vector<near_hop_info> m_hopStatus;
    std::vector<near_hop_info> m_hopsNotRead;
};
