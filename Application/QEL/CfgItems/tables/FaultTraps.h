// Trap destinations of the node: the managers its fault traps go to.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/RowsReadState.h"
#include "CfgItems/tables/PendingRows.h"
#include "CfgItems/tables/TableRows.h"

// Read row by row, edited as pending removals and additions. The community is a secret: the
// text form leaves it empty, and an empty community read back means "keep the node's".
class CCfgFaultTraps : public CCfgObject, public cfgtables::RowsReadState {
public:
    CCfgFaultTraps(unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgFaultTraps"; }

    // The new row's index, or -1 when a text other than index and status is empty, or a text
    // holds a line break.
    int add(const std::string& index, const std::string& community, const std::string& protocol,
            const std::string& address, const std::string& port, const std::string& owner,
            const std::string& status);
    fmFenkTrapDestEntry get(int index) const;
    bool del(int index);
    std::vector<fmFenkTrapDestEntry> getAll() const { return m_rows.all(); }
    const std::vector<fmFenkTrapDestEntry>& removedRows() const { return m_rows.removed; }
    const std::vector<fmFenkTrapDestEntry>& addedRows() const { return m_rows.added; }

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
    // Rows of the last write that had no community and were not sent.
    using CCfgObject::ListKeptSecrets;
    // Its rows are those the last write came to: reached by nature.
    void ListKeptSecrets(std::vector<std::string>& out, bool reachedOnly) const override;
    void ForgetKeptSecrets() override;

protected:
    void ParsePrivatePart(const std::string&, unsigned int) override {}

private:
    int addRow(const std::string& index, const std::string& community, const std::string& protocol,
               const std::string& address, const std::string& port, const std::string& owner,
               const std::string& status, bool fromUser);
    int getNewIndex() const;
    long getIndexes(COvraCore* link, std::vector<std::int32_t>& indexes);
    static void chopString(const std::string& row, std::string out[7]);
    void removeDuplicated();
    bool sameRow(const fmFenkTrapDestEntry& added, const fmFenkTrapDestEntry& node) const;

    cfgtables::PendingRows<fmFenkTrapDestEntry> m_rows;
    // Row index as the node holds it -> index to address it by.
    std::map<std::int32_t, std::int32_t> m_indexMap;
    std::vector<std::string> m_kept;
};
