// OSPF virtual links of the node's router, edited as pending removals and additions.
#pragma once
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/RowsReadState.h"
#include "CfgItems/tables/NodeNumberedRows.h"
#include "CfgItems/tables/TableRows.h"

// Couples the pending-edit lists in m_table with the generic item interface for text, save,
// restore and node transfer. Rows are addressed by index throughout, so callers keep the index
// that add returns.
class CfgVirtualLinkTable : public CCfgObject, public cfgtables::RowsReadState {
public:
    // New rows get numbers from 60000 to 65534, which leaves room for 5535 of them.
    static constexpr int kFirstIndex = 60000;
    static constexpr int kLastIndex = 0xFFFE;  // 0xFFFF means "no row"

    CfgVirtualLinkTable(unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CfgVirtualLinkTable"; }

    // The new row's index, or -1 for destination 0 or when every index is taken.
    int add(std::uint32_t destination, std::uint32_t area);
    bool del(int index);
    // Returns a copy, so later edits do not affect it.
    VirtualLinkEntry get(int index) const;
    std::vector<VirtualLinkEntry> getAll() const { return m_table.rows.all(); }
    // This and addedRows refer to the live lists, so their contents change with each edit.
    const std::vector<VirtualLinkEntry>& removedRows() const { return m_table.rows.removed; }
    const std::vector<VirtualLinkEntry>& addedRows() const { return m_table.rows.added; }

    std::string& GetValueAsString(std::string& out) override;
    int SetValueFromString(const std::string& text) override;
    void Save() override;
    void Restore() override;
    bool HasSplitRead() const override { return false; }
    long ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                          unsigned int p2) override;
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
    // Writes nothing to the buffer and returns 0; the commands are built in WriteOnceIntoNode
    // instead.
    long GetExpandedFenkWriteCmd(char*, int, unsigned int, unsigned int, unsigned int) override { return 0; }

protected:
    void ParsePrivatePart(const std::string&, unsigned int) override {}

private:
    static void chopString(const std::string& row, std::string& destination, std::string& area);
    bool indexInUse(int index) const;
    // Fills rows only on success and does not touch m_table, so both a read and a write can use
    // it.
    long readNodeRows(COvraCore* link, std::vector<VirtualLinkEntry>& rows);

    cfgtables::NodeNumberedRows<VirtualLinkEntry> m_table;
    // Next index to try, not necessarily a free one; add checks it against the rows in use.
    int m_counter = kFirstIndex;
};
