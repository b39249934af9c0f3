// Static and dynamic IP route tables of the node's management router.
#pragma once
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/RowsReadState.h"
#include "CfgItems/tables/NodeNumberedRows.h"
#include "CfgItems/tables/TableRows.h"

// Static routes: read as one binary table, edited as pending removals and additions.
class CCfgRoutingTable : public CCfgObject, public cfgtables::RowsReadState {
public:
    CCfgRoutingTable(unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgRoutingTable"; }

    // The new row's index, or -1 when a text is empty.
    int add(const std::string& destination, const std::string& mask, const std::string& nextHop);
    bool del(int index);
    ipFenkRouteEntry get(int index) const;
    std::vector<ipFenkRouteEntry> getAll() const { return m_table.rows.all(); }
    const std::vector<ipFenkRouteEntry>& removedRows() const { return m_table.rows.removed; }
    const std::vector<ipFenkRouteEntry>& addedRows() const { return m_table.rows.added; }

    std::string& GetValueAsString(std::string& out) override;
    int SetValueFromString(const std::string& text) override;
    void Save() override;
    void Restore() override;
    bool HasSplitRead() const override { return false; }
    long ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                          unsigned int p2) override;
    // Failed commands leave their rows pending; the last failure is returned. Afterwards the rows
    // carry the node's numbers, and a row the node did not add or remove is a failure.
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
    long GetExpandedFenkWriteCmd(char*, int, unsigned int, unsigned int, unsigned int) override { return 0; }

    static std::uint16_t swapWORD(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
    static std::uint32_t swapDWORD(std::uint32_t v) {
        return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    }

protected:
    void ParsePrivatePart(const std::string&, unsigned int) override {}

private:
    static void chopString(const std::string& row, std::string& a, std::string& b, std::string& c);
    long readNodeRows(COvraCore* link, std::vector<ipFenkRouteEntry>& rows);

    cfgtables::NodeNumberedRows<ipFenkRouteEntry> m_table;
    int m_counter = 1000;
};

// Routes the node's router learned: read page by page, never written.
class CCfgDynamicRoutingTable : public CCfgObject, public cfgtables::RowsReadState {
public:
    static constexpr std::size_t kRowsPerPage = 16;

    CCfgDynamicRoutingTable(unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgDynamicRoutingTable"; }

    std::vector<ipFenkDynamicRouteEntry> getAll() const { return m_rows; }
    ipFenkDynamicRouteEntry get(int) const { return ipFenkDynamicRouteEntry{}; }
    int add(const std::string& destination, const std::string& mask, const std::string& nextHop);

    std::string& GetValueAsString(std::string& out) override;
    int SetValueFromString(const std::string&) override { return 1; }
    void Save() override {}
    void Restore() override {}
    bool HasSplitRead() const override { return false; }
    long ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                          unsigned int p2) override;
    long WriteOnceIntoNode(COvraCore*, char*, int, unsigned int, unsigned int, unsigned int) override {
        return 0;
    }
    long GetExpandedFenkWriteCmd(char*, int, unsigned int, unsigned int, unsigned int) override { return 0; }

    static std::uint16_t swapWORD(std::uint16_t v) { return CCfgRoutingTable::swapWORD(v); }
    static std::uint32_t swapDWORD(std::uint32_t v) { return CCfgRoutingTable::swapDWORD(v); }

protected:
    void ParsePrivatePart(const std::string&, unsigned int) override {}

private:
    std::vector<ipFenkDynamicRouteEntry> m_rows;
    int m_counter = 1000;
};
