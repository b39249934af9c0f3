// Class-of-service priority remapping of the Ethernet plug-in unit: eight queue numbers.
#pragma once
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/TableRows.h"

class CfgRemappingTable : public CCfgObject {
public:
    CfgRemappingTable(unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CfgRemappingTable"; }

    std::vector<std::uint8_t> GetValueAsArray() const { return {m_map.map.begin(), m_map.map.end()}; }
    CoSValue GetSelected(int index) const;
    // Sets one entry (index 0..7), marked for the next send when it changes; the undo point stays
    // where it was, so Cancel or a refused write puts the queue back. The node takes only the whole
    // table: false, and nothing set, while the table holds no value of the node's (not read).
    bool SetEntry(const CoSValue& value);
    // The table's value was never read nor set: the queues held are the built-in ones, no value.
    bool IsNotRead() const { return HoldsNoNodeValue(); }
    // Says what must be read before a queue can change.
    static const char* const kNotReadText;
    const CoSMappingStruct& mapping() const { return m_map; }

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
    CoSMappingStruct m_map;
    CoSMappingStruct m_saved;
    // The table holds queues of the node's (read, or from a node file) ...
    bool m_bHeld = false;
    // ... and its last read failed before it ever did: not read, whatever an undo puts back.
    bool m_bReadFailed = false;
};
