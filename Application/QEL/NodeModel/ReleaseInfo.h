// The node's release numbers of its management interfaces.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"

class CQelFile;
class CQelProgressInfo;
class CQelVg;

// Holds a list of item pointers together with a format byte and a read mask. An object filled from
// a node or a file passes through the long-returning methods, so look at their result before
// relying on the items.
class CQelReleaseInfo {
public:
    static constexpr int kCount = 14;
    static constexpr unsigned kFirstDefinition = 10174;

    CQelReleaseInfo() = default;
    virtual ~CQelReleaseInfo();
    // Copying is deleted because a memberwise copy would leave two objects holding the same raw
    // item pointers.
    CQelReleaseInfo(const CQelReleaseInfo&) = delete;
    CQelReleaseInfo& operator=(const CQelReleaseInfo&) = delete;

    long CreateNewFile(CQelVg* parent, int unused = -1);
    long CreateFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, CQelVg* parent);
    long ReadFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    long GetReleaseNumber(std::string& out, int index) const;
    // -1, 0 or 1
    static int CompareRNStrings(const std::string& a, const std::string& b);
    std::uint32_t GetStreamLength() const;
    long SaveIntoFile(CQelFile& file) const;
    long CreateFromFile(CQelFile& file);
    // The 25-byte equipment-structure records are used from release "3.00" on.
    bool UsesLongEqRecords() const;

    void SetReadMask(std::uint32_t mask) { m_readMask = mask; }
    std::uint32_t GetReadMask() const { return m_readMask; }
    std::uint8_t GetFormatByte() const { return m_format; }
    // Hands out the member vector itself, not a copy: what a caller adds or removes changes this
    // object, and a DeleteItems call affects a reference that is still held.
    std::vector<CCfgObject*>& GetItems() { return m_items; }
    void DeleteItems();

private:
    std::uint8_t m_format = 0;
    std::vector<CCfgObject*> m_items;
    std::uint32_t m_readMask = 0;
};
