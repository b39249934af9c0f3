#include "farend/QelFarHop.h"

#include "farend/QelFarFe.h"

CQelFarSingleHop::CQelFarSingleHop(int hop, const hop_info_item* item) : CQelFarHop(hop) {
    if (item) m_item = *item;
    if (m_item.farRadio[0]) m_item.farRadio[0]->SetHopId(hop);
}

CQelFarSingleHop::~CQelFarSingleHop() {
    delete m_item.farRadio[0];
}

long CQelFarSingleHop::GetNearRadio(CQelPtrDoublet<CQelFe>& radios) {
    radios.a = m_item.nearRadio[0];
    return 0;
}

long CQelFarSingleHop::GetFarRadio(CQelPtrDoublet<CQelFarFe>& radios) {
    radios.a = m_item.farRadio[0];
    return 0;
}

long CQelFarSingleHop::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    changed = false;
    return m_item.farRadio[0] ? m_item.farRadio[0]->ScanStatus(changed, link, progress, buffer) : 0;
}

CQelFarProtHop::CQelFarProtHop(int hop, const hop_info_item* item) : CQelFarHop(hop) {
    if (!item) return;
    // Side B becomes the A side of the second single hop.
    hop_info_item second = *item;
    second.nearRadio[0] = item->nearRadio[1];
    second.farRadio[0] = item->farRadio[1];
    second.farRadioRecord[0] = item->farRadioRecord[1];
    hop_info_item first = *item;
    first.farRadio[1] = nullptr;
    second.farRadio[1] = nullptr;
    m_single[0] = new CQelFarSingleHop(hop, &first);
    m_count = 1;
    m_single[1] = new CQelFarSingleHop(hop, &second);
    m_count = 2;
}

CQelFarProtHop::~CQelFarProtHop() {
    delete m_single[0];
    delete m_single[1];
}

void CQelFarProtHop::SetFarNode(CQelFarNode* node) {
    for (CQelFarSingleHop* s : m_single)
        if (s) s->SetFarNode(node);
}

long CQelFarProtHop::GetNearRadio(CQelPtrDoublet<CQelFe>& radios) {
    CQelPtrDoublet<CQelFe> x;
    if (m_single[0]) {
        m_single[0]->GetNearRadio(x);
        radios.a = x.a;
    }
    if (m_single[1]) {
        m_single[1]->GetNearRadio(x);
        radios.b = x.a;
    }
    return 0;
}

long CQelFarProtHop::GetFarRadio(CQelPtrDoublet<CQelFarFe>& radios) {
    CQelPtrDoublet<CQelFarFe> x;
    if (m_single[0]) {
        m_single[0]->GetFarRadio(x);
        radios.a = x.a;
    }
    if (m_single[1]) {
        m_single[1]->GetFarRadio(x);
        radios.b = x.a;
    }
    return 0;
}

long CQelFarProtHop::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    changed = false;
    long r = 0;
    for (CQelFarSingleHop* s : m_single) {
        if (!s) continue;
        bool c = false;
        r = s->ScanStatus(c, link, progress, buffer);
        changed = changed || c;
    }
    return r;
}
