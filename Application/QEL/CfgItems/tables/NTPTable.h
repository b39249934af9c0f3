// The node's NTP servers: read row by row, changed and deleted through pending rows.
#pragma once
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/RowsReadState.h"
#include "CfgItems/tables/TableRows.h"

class CCfgNTPTable : public CCfgObject, public cfgtables::RowsReadState {
public:
    CCfgNTPTable(unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgNTPTable"; }

    // The new row's id (its slot is the number its set command carries first), or -1 when a text
    // is empty.
    int add(const std::string& index, const std::string& preferred, const std::string& address,
            const std::string& status, int slot);
    // The rows are found by their ids.
    FenkNtpServerEntry get(int id) const;
    // Drops the row from the item; nothing is sent.
    bool del(int id);
    // Marks the row for deletion on the node (status 6); a changed node row not yet sent is deleted
    // as the node holds it.
    bool destroy(int id);
    // Gives the row new texts, keeping its id and slot; a node row's change is sent by the next
    // write. False when no row has the id or a text is empty.
    bool modify(int id, const std::string& index, const std::string& preferred, const std::string& address,
                const std::string& status);
    std::vector<FenkNtpServerEntry> getAll() const;
    const std::vector<FenkNtpServerEntry>& pendingRows() const { return m_pending; }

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
    long getIndexes(COvraCore* link, std::vector<std::int32_t>& indexes);
    // A node row edited back to what the node holds is no change: it leaves the pending rows.
    void putBackIfAsOnNode(int id);
    // A server the user deleted (the one of id, or any for 0) entered again as the node holds it is no
    // change: it goes back to the node rows unsent. Its id, or 0 when none matches.
    int putBackDeleted(const FenkNtpServerEntry& like, int id);
    static void chopString(const std::string& row, std::string out[4]);
    static bool makeRow(const std::string& index, const std::string& preferred, const std::string& address,
                        const std::string& status, FenkNtpServerEntry& row);

    std::vector<FenkNtpServerEntry> m_node;
    std::vector<FenkNtpServerEntry> m_pending;
    // Node rows a pending row of the same id changes: deleted on the node if that row is removed.
    std::vector<FenkNtpServerEntry> m_replaced;
    std::vector<FenkNtpServerEntry> m_savedNode;
    std::vector<FenkNtpServerEntry> m_savedPending;
    std::vector<FenkNtpServerEntry> m_savedReplaced;
    std::int32_t m_nextId = 1;  // never goes back, so a restored row keeps an id of its own
};
