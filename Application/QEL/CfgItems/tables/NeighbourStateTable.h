// OSPF neighbour states of the node's router: read page by page, shown only.
#pragma once
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/RowsReadState.h"
#include "CfgItems/tables/TableRows.h"

class CfgNeighbourStateTable : public CCfgObject, public cfgtables::RowsReadState {
public:
    CfgNeighbourStateTable(unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CfgNeighbourStateTable"; }

    std::vector<ipFenkRouterStatus> GetAll() const { return m_rows; }
    static std::string StateToString(std::uint32_t state);

    std::string& GetValueAsString(std::string& out) override {
        out.clear();
        return out;
    }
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

protected:
    void ParsePrivatePart(const std::string&, unsigned int) override {}

private:
    // Appends the rows of one page (replace: in place of the rows held); false, with the rows held
    // unchanged, when the page is not a header and whole records.
    bool RrawDataToAreaTable(const std::uint8_t* data, std::size_t length, bool replace);

    std::vector<ipFenkRouterStatus> m_rows;
};
