/*
 * Resolves the unit, sub-block and fault that a node-file chunk names, then the item with the
 * wanted id, and keeps each step for the next call. The three public searches start at FindUnit
 * and end in FindItem. m_level records how deep the last hit lay, and a kept sub-block or fault is
 * reused only after a hit at least that deep. The kept pointers are not owned, so a lookup must
 * not be used once the tree it searched is gone.
 */
#include "NodeModel/NeFileLookup.h"

#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"

void CQelIOLookup::Reset() {
    m_level = 0;
    m_unit = nullptr;
    m_sb = nullptr;
    m_fault = nullptr;
    m_key = "None a slot";
    m_sbHint = m_faultHint = 0;
    m_sbNumber = m_faultNumber = -1;
    m_itemPos = 0;
    m_itemOwner = nullptr;
}

bool CQelIOLookup::FindUnit(const char* key) {
    // m_unit is tested first because m_key holds a mere placeholder until a unit is found; a
    // missing unit is searched for again on each call.
    if (m_unit && m_key == key) return true;
    Reset();
    m_unit = m_ne ? m_ne->FindFe(key) : nullptr;
    if (!m_unit) return false;
    m_key = key;
    return true;
}

CCfgObject* CQelIOLookup::FindItem(CQelVg* object, unsigned itemId, int level) {
    auto& items = object->GetCfgListPtr();
    // With the remembered position at 4, items 4 and 5 are tried before the full scan from 0.
    if (object == m_itemOwner) {
        // Chunks come in list order: the item is usually the remembered one or the next.
        for (std::size_t i = m_itemPos; i < items.size() && i < m_itemPos + 2; ++i) {
            if (items[i]->GetGUID() == itemId) {
                m_itemPos = i;
                m_level = level;
                return items[i];
            }
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i]->GetGUID() == itemId) {
            m_itemOwner = object;
            m_itemPos = i;
            m_level = level;
            return items[i];
        }
    }
    // A miss forgets the unit too, so the next call starts again from FindFe.
    Reset();
    return nullptr;
}

CCfgObject* CQelIOLookup::UnitItem(const char* key, unsigned itemId) {
    if (!FindUnit(key)) return nullptr;
    return FindItem(m_unit, itemId, 1);
}

CCfgObject* CQelIOLookup::SbItem(const char* key, unsigned sb, unsigned itemId) {
    if (!FindUnit(key)) return nullptr;
    if (m_level < 2 || !m_sb || m_sbNumber != static_cast<int>(sb)) {
        m_sb = m_unit->FindSb(m_sbHint, sb);
        m_sbNumber = m_sb ? static_cast<int>(sb) : -1;
        m_fault = nullptr;
        m_faultNumber = -1;
        m_faultHint = 0;
    }
    if (!m_sb) return nullptr;
    return FindItem(m_sb, itemId, 2);
}

CCfgObject* CQelIOLookup::FaultItem(const char* key, unsigned sb, unsigned fault, unsigned itemId) {
    if (!FindUnit(key)) return nullptr;
    if (m_level < 2 || !m_sb || m_sbNumber != static_cast<int>(sb)) {
        m_sb = m_unit->FindSb(m_sbHint, sb);
        m_sbNumber = m_sb ? static_cast<int>(sb) : -1;
        // Fault numbers count within one sub-block, so a newly searched sub-block voids the kept
        // fault even if the number is the same.
        m_fault = nullptr;
        m_faultNumber = -1;
        m_faultHint = 0;
    }
    if (!m_sb) return nullptr;
    if (m_level < 3 || !m_fault || m_faultNumber != static_cast<int>(fault)) {
        m_fault = m_sb->FindFault(m_faultHint, fault);
        m_faultNumber = m_fault ? static_cast<int>(fault) : -1;
    }
    if (!m_fault) return nullptr;
    return FindItem(m_fault, itemId, 3);
}
