// A radio hop between the near node and a far node: the near and far radios of one radio
// pair, or of two on a protected hop. The hop owns its far radios.
#pragma once
#include "NodeModel/FeVersionInfo.h"
#include "farend/HopInfo.h"

class COvraCore;
class CQelFe;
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

class CQelFarHop : public CQelFeVersionInfoEx {
public:
    explicit CQelFarHop(int hop) : m_hop(hop) {}
    ~CQelFarHop() override = default;
    CQelFarHop(const CQelFarHop&) = delete;
    CQelFarHop& operator=(const CQelFarHop&) = delete;

    int GetHopId() const { return m_hop; }
    CQelFarNode* GetFarNode() const { return m_farNode; }
    virtual void SetFarNode(CQelFarNode* node) { m_farNode = node; }
    virtual bool IsProtectedHop() const { return false; }
    virtual long GetNearRadio(CQelPtrDoublet<CQelFe>& radios) = 0;
    virtual long GetFarRadio(CQelPtrDoublet<CQelFarFe>& radios) = 0;
    virtual long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) = 0;

protected:
    int m_hop;
    CQelFarNode* m_farNode = nullptr;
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

protected:
    int m_count = 0;
    CQelFarSingleHop* m_single[2] = {nullptr, nullptr};
};
