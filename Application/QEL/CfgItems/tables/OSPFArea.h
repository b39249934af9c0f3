// OSPF areas of the node's router with their address ranges.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/RowsReadState.h"

enum ospf_item_type : std::int32_t { ospf_area_item = 0, ospf_range_item = 1 };
enum ospf_area_type : std::uint8_t { ospf_area_stub = 0, ospf_area_normal = 1, ospf_area_nssa = 2 };

// A row of the OSPF table: an area or a range.
class OSPFItem {
public:
    explicit OSPFItem(ospf_item_type type) : m_itemType(type) {}
    virtual ~OSPFItem() = default;
    OSPFItem(const OSPFItem&) = default;
    OSPFItem& operator=(const OSPFItem&) = default;

    virtual std::string GetAddCommand(int) { return {}; }
    virtual std::string GetRemoveCommand(int) { return {}; }
    virtual std::string GetSetTypeCommand() { return {}; }
    virtual std::string GetName() { return {}; }
    virtual std::string GetId() { return {}; }
    virtual std::string GetType() { return {}; }
    virtual void SetType(ospf_area_type) {}
    virtual std::string GetAddress() { return {}; }
    virtual std::string GetMask() { return {}; }
    virtual std::string GetAdvertise() { return {}; }
    virtual int GetAreaIndex() { return -1; }
    virtual int GetRangeIndex() { return -1; }
    virtual ospf_item_type GetItemType() { return m_itemType; }
    virtual std::string toString() { return {}; }
    virtual std::string toDWORD() { return {}; }

    bool m_onNode = false;                // read from the node, or sent to it by a write
    std::int32_t m_parentAreaIndex = -1;  // a range on the node: the index of its area
    ospf_item_type m_itemType;
};

class OSPFRangeItem;

class OSPFAreaItem : public OSPFItem {
public:
    OSPFAreaItem() : OSPFItem(ospf_area_item) {}
    // The range list refers to rows the table owns; it does not own them.
    std::vector<OSPFRangeItem*> m_ranges;
    bool m_typeChanged = false;  // the type is still to be sent, or to be seen on the node
    // The type the node was last seen or told to hold; none when not known (an area it has not
    // listed, a type send left unanswered).
    std::optional<std::uint8_t> m_nodeType;
    std::uint16_t m_areaIndex = 0xFFFF;
    std::uint32_t m_areaId = 0;
    std::uint8_t m_areaType = ospf_area_stub;

    std::string GetAddCommand(int) override;
    std::string GetRemoveCommand(int) override;
    std::string GetSetTypeCommand() override;
    std::string GetName() override;
    std::string GetId() override;
    std::string GetType() override;
    void SetType(ospf_area_type type) override;
    int GetAreaIndex() override { return m_areaIndex; }
    std::string toString() override;
};

class OSPFRangeItem : public OSPFItem {
public:
    OSPFRangeItem() : OSPFItem(ospf_range_item) {}
    std::uint16_t m_rangeIndex = 0xFFFF;
    std::uint32_t m_areaId = 0;
    std::uint32_t m_address = 0;
    std::uint32_t m_mask = 0;
    std::uint8_t m_advertise = 0;
    // Its add's answer was lost and the node's ranges were not read since: the node may hold it.
    bool m_mayBeOnNode = false;

    std::string GetAddCommand(int areaIndex) override;
    std::string GetRemoveCommand(int areaIndex) override;
    std::string GetName() override;
    std::string GetAddress() override;
    std::string GetMask() override;
    std::string GetAdvertise() override;
    int GetRangeIndex() override { return m_rangeIndex; }
    std::string toString() override;
};

// The table: areas in node order with their ranges; edits are sent as single commands.
class CCfgOSPFArea : public CCfgObject, public cfgtables::RowsReadState {
public:
    CCfgOSPFArea(unsigned int definitionId, CCfgParent* parent);
    ~CCfgOSPFArea() override;
    const char* GetClassName() const override { return "CCfgOSPFArea"; }

    // The pointers stay the table's.
    std::vector<OSPFAreaItem*> GetAll() const { return m_areas; }
    // Takes the row over and returns true, unless it is null or its area id is in the table.
    bool AddArea(OSPFAreaItem* area);
    // Takes the row over and returns true when an area with its area id is in the table.
    bool AddRange(OSPFRangeItem* range);
    bool Remove(OSPFItem* item);
    const std::vector<OSPFItem*>& pendingRemovals() const { return m_removals; }

    std::string& GetValueAsString(std::string& out) override;
    int SetValueFromString(const std::string& text) override;
    void Save() override;
    void Restore() override;
    bool HasSplitRead() const override { return false; }
    long ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                          unsigned int p2) override;
    // Sends the differences; a failed command leaves its row pending and its code is returned.
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
    long GetExpandedFenkWriteCmd(char*, int, unsigned int, unsigned int, unsigned int) override { return 0; }

    void chopString(std::string& text);

protected:
    void ParsePrivatePart(const std::string&, unsigned int) override {}

private:
    static std::vector<OSPFAreaItem*> RrawDataToAreaTable(const std::uint8_t* data, std::size_t length);
    static std::vector<OSPFRangeItem*> RangesOf(const std::uint8_t* data, std::size_t length, int areaIndex);
    long readAreaList(COvraCore* link, std::vector<OSPFAreaItem*>& areas);
    long readRanges(COvraCore* link, int areaIndex, std::vector<OSPFRangeItem*>& ranges);
    // Areas not yet on the node that it holds by their id (and their ranges it holds) become the
    // node's rows with its indexes.
    long adoptNodeAreas(COvraCore* link);
    // After a removal or an add the node refused as a functional error (the repeat of a command whose
    // answer was lost): whether the node's lists show it done.
    bool RemovedOnNode(COvraCore* link, int areaIndex, int rangeIndex);
    bool AreaIdOnNode(COvraCore* link, std::uint32_t areaId);
    // Whether the node lists range in area beyond the ranges like it the table holds as the node's;
    // nothing when the node's ranges could not be read.
    std::optional<bool> RangeHeld(COvraCore* link, const OSPFAreaItem& area, const OSPFRangeItem& range);
    static void deleteArea(OSPFAreaItem* area);
    static void deleteAreas(std::vector<OSPFAreaItem*>& areas);
    static std::vector<OSPFAreaItem*> deepCopy(const std::vector<OSPFAreaItem*>& areas);
    void CleanUp();
    void CleanBackups();

    std::vector<OSPFAreaItem*> m_areas;
    std::vector<OSPFItem*> m_removals;
    std::vector<OSPFAreaItem*> m_backup;
    // The removals still to be sent at Save: an undo goes back to them too.
    std::vector<OSPFItem*> m_backupRemovals;
};
