// Finds the item of a node-file chunk; cheap when chunks come in the order they were written.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "CfgItems/CfgObject.h"

class CQelFe;
class CQelNe;
class CQelSb;
class CQelFault;
class CQelVg;

// Storage blocks met while reading a body, handed over once the load succeeded, and the items
// a chunk of the body named.
struct NeFileStorage {
    std::vector<std::uint8_t> ccod;
    std::vector<std::uint8_t> accd;
    bool hasCcod = false;
    bool hasAccd = false;
    std::unordered_set<const CCfgObject*> itemsGiven;
};

class CQelIOLookup {
public:
    explicit CQelIOLookup(CQelNe* ne) : m_ne(ne) {}
    CCfgObject* UnitItem(const char* key, unsigned itemId);
    CCfgObject* SbItem(const char* key, unsigned sb, unsigned itemId);
    CCfgObject* FaultItem(const char* key, unsigned sb, unsigned fault, unsigned itemId);

private:
    bool FindUnit(const char* key);
    CCfgObject* FindItem(CQelVg* object, unsigned itemId, int level);
    void Reset();

    CQelNe* m_ne;
    int m_level = 0;
    CQelFe* m_unit = nullptr;
    CQelSb* m_sb = nullptr;
    CQelFault* m_fault = nullptr;
    std::string m_key = "None a slot";
    std::size_t m_sbHint = 0;
    std::size_t m_faultHint = 0;
    int m_sbNumber = -1;
    int m_faultNumber = -1;
    std::size_t m_itemPos = 0;
    CQelVg* m_itemOwner = nullptr;
};
