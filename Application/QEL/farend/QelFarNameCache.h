// Name caches of a far node: unit and sub-block names are read over the hop once, then
// answered from their items.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "NodeModel/QelVg.h"

class CCfgString;
class CCfgProtocolString;

class CQelFeNameCache {
public:
    CQelFeNameCache(int hop, unsigned definitionId) : m_hop(hop), m_definitionId(definitionId) {}
    ~CQelFeNameCache() { UnCacheAll(); }
    CQelFeNameCache(const CQelFeNameCache&) = delete;
    CQelFeNameCache& operator=(const CQelFeNameCache&) = delete;

    int GetHopId() const { return m_hop; }
    // The unit's name, read from the far end when not known yet. QEL_E_UNEXPECTED without a link
    // (the entry stays, unread); a failed read leaves name unchanged.
    long QueryFeName(std::string& name, unsigned fe, COvraCore* link);
    // The cached name item (made, unread, when missing); no node traffic.
    long QueryFeName(CCfgString*& item, unsigned fe);
    // Registers a unit's own name item, borrowed; an existing entry stays.
    long AddFeNameObject(unsigned fe, CCfgString* item);
    long UnCache(unsigned fe);
    long UnCacheAll();

    struct CCacheItem {
        unsigned fe = 0;
        CCfgString* item = nullptr;
        bool owned = false;
        ~CCacheItem();
        bool IsRead() const;
        std::string Name() const;
    };

private:
    CCacheItem* Entry(unsigned fe, long& result);

    int m_hop;
    unsigned m_definitionId;
    // Keyed on the whole FE number, so no two units share an entry.
    std::map<unsigned, std::unique_ptr<CCacheItem>> m_entries;
    std::vector<char> m_buffer;
};

// Shared by the alarm core's and the performance database's threads: every entry is looked at
// under its lock, and a name is read from the node outside it.
class CQelSbNameCache {
public:
    CQelSbNameCache(int hop, unsigned definitionId) : m_hop(hop), m_definitionId(definitionId) {}
    ~CQelSbNameCache() { UnCacheAll(); }
    CQelSbNameCache(const CQelSbNameCache&) = delete;
    CQelSbNameCache& operator=(const CQelSbNameCache&) = delete;

    int GetHopId() const { return m_hop; }
    // The sub-block's name, read from the far end when not known yet; a failed read leaves name
    // unchanged and the entry unread.
    long QuerySbName(std::string& name, unsigned fe, unsigned sb, COvraCore* link);
    // The cached name item (made, unread, when missing); no node traffic. For one thread only: the
    // item may be written by a read of another.
    long QuerySbName(CCfgProtocolString*& item, unsigned fe, unsigned sb);
    // The name as last read, without asking the node; false when it was never read.
    bool CachedName(unsigned fe, unsigned sb, std::string& name) const;
    long UnCache(unsigned fe, unsigned sb);
    long UnCacheAll();

    struct CCacheItem {
        unsigned fe = 0;
        unsigned sb = 0;
        CCfgProtocolString* item = nullptr;
        bool owned = true;
        ~CCacheItem();
        bool IsRead() const;
        std::string Name() const;
    };

private:
    CCacheItem* Entry(unsigned fe, unsigned sb, long& result);

    int m_hop;
    unsigned m_definitionId;
    mutable std::mutex m_lock;
    // Keyed on the whole (FE, SB) pair, so no two sub-blocks share an entry.
    std::map<std::pair<unsigned, unsigned>, std::unique_ptr<CCacheItem>> m_entries;
};
