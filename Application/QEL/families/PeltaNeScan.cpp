// The status scan: protection state, tarvex buses, radios and the far end.
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelSb.h"
#include "families/PeltaNe.h"
#include "units/RadioStatusIF.h"
#include "units/TarvexStatus.h"

void CQelPeltaNe::OnActiveUnitScanned(int active) {
    if (active == 1 && FindFe("1")) m_masterSlot = 0x10;
    if (active == 2 && FindFe("2")) m_masterSlot = 0x20;
}

long CQelPeltaNe::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    changed = false;
    std::vector<BYTE> own;
    if (!buffer) {
        try {
            own.assign(4096, 0);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        buffer = own.data();
    }
    long last = 0;
    auto note = [&](long r) {
        if (r < 0) last = r;
    };
    if (InNeList(11)) {
        note(ScanStatusOnlyNE(changed, link, progress, buffer));
        for (const char* key : {"1", "2"}) {
            CQelFe* unit = FindFe(key);
            if (!unit) continue;
            for (unsigned sb : {1u, 2u})
                if (auto* t = dynamic_cast<CQelTarvexSbIF*>(unit->FindSb(sb)))
                    note(t->ScanStatus(changed, link, progress, buffer));
        }
        for (const char* key : {"13", "23"}) {
            CQelFe* unit = FindFe(key);
            std::string type;
            if (!unit || unit->GetFeType(type) < 0 || type != "TV") continue;
            for (unsigned sb : {3u, 4u})
                if (auto* t = dynamic_cast<CQelTarvexSbIF*>(unit->FindSb(sb)))
                    note(t->ScanStatus(changed, link, progress, buffer));
        }
    }
    for (BYTE slot : {0x16, 0x17, 0x31, 0x32, 0x26, 0x27, 0x41, 0x42})
        note(ScanRadio(FindFe(slot), changed, link, progress, buffer));
    bool farChanged = false;
    const long far = GetFEM().ScanStatus(farChanged, link, progress, buffer);
    if (farChanged) changed = true;
    m_lastNearScan = last;
    return far < 0 ? far : last;
}

long CQelPeltaNe::QScActiveIU(BYTE& slot) {
    slot = 0;
    if (m_protection[0] == 1) slot = 0x10;
    if (m_protection[0] == 2) slot = 0x20;
    if (slot && !FindFe(slot)) slot = 0;
    return 0;
}

long CQelPeltaNe::QScOU(int word, bool& both, BYTE& first, BYTE& second) {
    both = false;
    first = second = 0;
    if (word != 0 && word != 1 && word != 2) return 0;
    unsigned mode = 1;
    if (QueryOperatingMode(mode) < 0) mode = 1;
    if (word == 0) {
        both = true;
        first = 0x16;
        second = mode == 2 ? 0x26 : 0x17;
    } else if (word == 1) {
        first = 0x16;
    } else {
        first = mode == 2 ? 0x26 : 0x17;
    }
    if (!FindFe(first)) {
        both = false;
        first = 0;
        return 0;
    }
    if (both && !FindFe(second)) {
        both = false;
        second = 0;
    }
    return 0;
}

long CQelPeltaNe::GetConnectedRadio(BYTE slot, int bus, int& type, CQelFe*& radio) {
    BYTE target;
    switch (bus) {
        case 2:
            target = slot == 0x10 ? 0x17 : 0x27;
            break;
        case 3:
            target = slot == 0x13 ? 0x31 : 0x41;
            break;
        case 4:
            target = slot == 0x13 ? 0x32 : 0x42;
            break;
        default:
            target = slot == 0x10 ? 0x16 : 0x26;
            break;
    }
    radio = FindFe(target);
    if (!radio) return QEL_E_FAIL;
    type = radio->IsA();
    return 0;
}

long CQelPeltaNe::QScHopUp(BYTE slot, int bus, bool& up) {
    up = false;
    if (slot != 0x10 && slot != 0x13 && slot != 0x20 && slot != 0x23) return QEL_E_FAIL;
    int type = 0;
    CQelFe* radio = nullptr;
    if (GetConnectedRadio(slot, bus, type, radio) < 0 || type < 2 || type > 4) return QEL_E_FAIL;
    auto* status = dynamic_cast<CQelRadioStatusIF*>(radio);
    if (!InNeList(9)) return status ? status->QScHopUp(up) : QEL_E_FAIL;
    CQelFe* unit = FindFe(slot);
    if (!unit || (unit->IsA() != 1 && unit->IsA() != 7)) return QEL_E_FAIL;
    auto* t = dynamic_cast<CQelTarvexSbIF*>(unit->FindSb(static_cast<unsigned>(bus)));
    // A TV plug-in keeps its second bus (Tarvex 4) only in "1IU+2OU Protected", yet a radio on that port
    // carries a hop of its own (hop 4): the scan reads no bus status for it, so the radio's own view is
    // its state, not a hop shown down that nobody read.
    if (!t) return status ? status->QScHopUp(up) : QEL_E_FAIL;
    // The bus status holds its "unknown" (9) until a scan reads it, and what an earlier scan read once
    // the node refused or left unanswered the last one: no state of the hop either way.
    const int lock = t->TarvexStatus().RxLock();
    if (lock == 9 || t->TarvexStatus().ReadFailed()) return QEL_E_HOP_NOT_READ;
    return RadioHopUp(status, type, lock == 1 && t->TarvexStatus().RxAIS() == 0, up);
}
