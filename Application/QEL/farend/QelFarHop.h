// A radio hop between the near node and a far node: the near and far radios of one radio
// pair, or of two on a protected hop. The hop owns its far radios.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NodeModel/FeVersionInfo.h"
#include "farend/HopInfo.h"

class COvraCore;
class CQelFe;
class CQelNe;
class CQelSetHopParamsActor;
class CQelFarFe;
class CQelFarNode;
class CQelProgressInfo;
using BYTE = unsigned char;

// Two members, side A first; on a hop of one radio pair only A is filled.
template <class T>
struct CQelPtrDoublet {
    T* a = nullptr;
    T* b = nullptr;
};

// Two values, side A first.
template <class T>
struct CObjDoublet {
    T a{};
    T b{};
};

// Two configuration items of the two sides, owned by their radios.
template <class T>
using CCfgPtrDoublet = CQelPtrDoublet<T>;

// Where a radio's tarvex interface is: the unit that carries it and its index 1..4 there.
struct CQelRadioTvInfo {
    unsigned unit = 0xFFFFFFFFu;
    unsigned tarvex = 0xFFFFFFFFu;
};

class CCfgList;
class CCfgString;
class CQelFarRadio;

class CQelFarHop : public CQelFeVersionInfoEx {
public:
    static constexpr int kBufferSize = 4096;

    explicit CQelFarHop(int hop);
    ~CQelFarHop() override;
    CQelFarHop(const CQelFarHop&) = delete;
    CQelFarHop& operator=(const CQelFarHop&) = delete;

    int GetHopId() const { return m_hop; }
    CQelFarNode* GetFarNode() const { return m_farNode; }
    virtual void SetFarNode(CQelFarNode* node) { m_farNode = node; }
    virtual bool IsProtectedHop() const { return false; }
    virtual long GetNearRadio(CQelPtrDoublet<CQelFe>& radios) = 0;
    virtual long GetFarRadio(CQelPtrDoublet<CQelFarFe>& radios) = 0;
    virtual long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) = 0;

    // The far radios' items and values in pairs, side A first: a single hop fills side A and
    // leaves side B as the caller set it; on a protected hop B's failure is answered first.
    long GetPCodeCfgItem(CCfgPtrDoublet<CCfgString>& items);
    long GetPVersionCfgItem(CCfgPtrDoublet<CCfgString>& items);
    long GetSWPCodeCfgItem(CCfgPtrDoublet<CCfgString>& items);
    long GetSWPVersionCfgItem(CCfgPtrDoublet<CCfgString>& items);
    long GetInstallDateCfgItem(CCfgPtrDoublet<CCfgString>& items);
    long GetInstallTimeCfgItem(CCfgPtrDoublet<CCfgString>& items);
    long GetInstallPersonNameCfgItem(CCfgPtrDoublet<CCfgString>& items);
    long GetInterleavingStatusCfgItem(CCfgPtrDoublet<CCfgList>& items);
    long GetLoopbackRIFCfgItem(CCfgPtrDoublet<CCfgList>& items);
    long GetCapacity(CCfgPtrDoublet<CCfgList>& items);
    long GetCapacityParams(CObjDoublet<CQelRadioTvInfo>& params);
    long QScRxLevel(CObjDoublet<std::string>& levels);

    // Runs f on far radio A (side 0) and, on a protected hop, far radio B (side 1); the result
    // is B's failure, else A's, else 0. No radio: 0 and nothing run.
    virtual long ForEachFarRadio(const std::function<long(CQelFarRadio&, int side)>& f) { return QEL_E_FAIL; }

    // Changes the hop's shared settings on both ends; the base has nothing to change.
    virtual long SetHopParams(COvraCore* link, CQelProgressInfo* progress, CObjDoublet<unsigned> oldFrequency,
                              int oldCapacity);
    virtual bool QueryNeedSetHopParams(CObjDoublet<unsigned> oldFrequency, int oldCapacity);
    // The shared settings a run would set alike on ends that disagree although the user changed none of
    // them, named for the user; the base has none.
    virtual std::vector<std::string> UneditedDifferences(CObjDoublet<unsigned> oldFrequency);
    // Ends that disagree on a setting nobody edited are set alike only when the user said so for this
    // run; otherwise a run touches only what was edited.
    void SetLevelUnedited(bool level) { m_levelUnedited = level; }
    bool LevelsUnedited() const { return m_levelUnedited; }
    // Asks the near node's far-end manager whether the hop carries traffic; a busy answer is
    // a hop that is down, not a failure.
    virtual long QueryHopUp(bool& up, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress);
    // Queries until the hop is up, sleeping 8, 4, then 2 s between queries. With a sink the
    // user's cancel ends it (QEL_E_STOPPED); without one it gives up after kMaxUnattendedWaitMs.
    virtual long WaitUntilHopUp(bool& up, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress);
    static constexpr long kMaxUnattendedWaitMs = 120000;

    // The near network element behind the far node's manager; null when there is none.
    virtual CQelNe* GetNearNode();
    // The hop's actor, made on first use and kept for the hop's life.
    CQelSetHopParamsActor* GetSetHopParamsActor(COvraCore* link);
    BYTE* GetWorkBuffer() { return m_buffer.get(); }

protected:
    bool CreateDynVariables();
    // Queries until the hop was seen up `times` in a row, backing off 8, 4, then 2 s.
    long WaitForUpAnswers(bool& up, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress, int times);

    std::unique_ptr<BYTE[]> m_buffer;
    int m_hop;
    CQelSetHopParamsActor* m_actor = nullptr;
    CQelFarNode* m_farNode = nullptr;
    std::atomic<bool> m_levelUnedited{false};
};

// One radio pair: near radio A (borrowed) and far radio A (owned).
class CQelFarSingleHop : public CQelFarHop {
public:
    CQelFarSingleHop(int hop, const hop_info_item* item);
    ~CQelFarSingleHop() override;
    long GetNearRadio(CQelPtrDoublet<CQelFe>& radios) override;
    long GetFarRadio(CQelPtrDoublet<CQelFarFe>& radios) override;
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    const hop_info_item& GetItem() const { return m_item; }
    void SetFeNumberFAR(int fe);
    // The far radios' versions: a single hop's is its radio's; a protected hop reads both
    // radios and leaves radio B's text.
    long SelectVersion(const std::string& version) override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                             std::string& version) override;
    using CQelFeVersionInfoEx::ReadVersionFromNode;
    long ForEachFarRadio(const std::function<long(CQelFarRadio&, int side)>& f) override;

protected:
    hop_info_item m_item;
};

// Two radio pairs, each a single hop of its own.
class CQelFarProtHop : public CQelFarHop {
public:
    CQelFarProtHop(int hop, const hop_info_item* item);
    ~CQelFarProtHop() override;
    void SetFarNode(CQelFarNode* node) override;
    bool IsProtectedHop() const override { return true; }
    long GetNearRadio(CQelPtrDoublet<CQelFe>& radios) override;
    long GetFarRadio(CQelPtrDoublet<CQelFarFe>& radios) override;
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    CQelNe* GetNearNode() override;
    // The far radios' versions: a single hop's is its radio's; a protected hop reads both
    // radios and leaves radio B's text.
    long SelectVersion(const std::string& version) override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                             std::string& version) override;
    using CQelFeVersionInfoEx::ReadVersionFromNode;
    long ForEachFarRadio(const std::function<long(CQelFarRadio&, int side)>& f) override;
    CQelFarSingleHop* GetSingleHop(int side) const {
        return side == 0 || side == 1 ? m_single[side] : nullptr;
    }

    // A fixed underlying type keeps an out-of-range index a value the setter can refuse.
    enum hop_refs : int { HopA = 0, HopB = 1 };
    // Takes an index of an existing single hop; answers the primary index kept.
    int SetPrimaryHop(hop_refs index);

protected:
    int m_count = 0;
    CQelFarSingleHop* m_single[2] = {nullptr, nullptr};
    int m_primary = HopA;
};

// A protected hop of the second radio family.
class CQelFarProtHopLumo : public CQelFarProtHop {
public:
    CQelFarProtHopLumo(int hop, const hop_info_item* item) : CQelFarProtHop(hop, item) {}
};
