// VLAN table of the Ethernet plug-in unit, edited as pending removals and additions.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/RowsReadState.h"
#include "CfgItems/tables/PendingRows.h"
#include "CfgItems/tables/TableRows.h"

class CfgVLANTable : public CCfgObject, public cfgtables::RowsReadState {
public:
    CfgVLANTable(unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CfgVLANTable"; }

    // Whether the model is sending a node file to the node; the model installs it (the item layer
    // knows no model). While it answers true, a write first removes every VLAN the unit holds.
    static void SetSavingFromFileToNodeQuery(std::function<bool()> query);

    // The index given to the row; a row whose index is in use replaces that row.
    int add(ipFenkVLANEntry row);
    bool del(int index);
    // Valid until the lists change.
    const ipFenkVLANEntry* get(int index) const;
    std::vector<ipFenkVLANEntry> getAll() const { return m_rows.all(); }
    const std::vector<ipFenkVLANEntry>& removedRows() const { return m_rows.removed; }
    const std::vector<ipFenkVLANEntry>& addedRows() const { return m_rows.added; }

    std::string& GetValueAsString(std::string& out) override;
    int SetValueFromString(const std::string& text) override;
    void Save() override;
    void Restore() override;
    bool HasSplitRead() const override { return false; }
    long ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                          unsigned int p2) override;
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
    long GetExpandedFenkWriteCmd(char*, int, unsigned int, unsigned int, unsigned int) override { return 0; }

protected:
    void ParsePrivatePart(const std::string&, unsigned int) override {}

private:
    int getNewIndex() const;

    cfgtables::PendingRows<ipFenkVLANEntry> m_rows;
};
