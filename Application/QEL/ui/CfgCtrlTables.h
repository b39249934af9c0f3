// List views of the table items: routes, OSPF, NTP servers, trap destinations, VLANs and
// priority remapping. The page's own dialogs collect a new row; the control hands it to the
// item and shows it. With no row selected, getSelected answers the "no row" value of the table,
// never a real row.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "CfgItems/tables/FaultTraps.h"
#include "CfgItems/tables/NTPTable.h"
#include "CfgItems/tables/NeighbourStateTable.h"
#include "CfgItems/tables/OSPFArea.h"
#include "CfgItems/tables/RemappingTable.h"
#include "CfgItems/tables/RoutingTable.h"
#include "CfgItems/tables/VLANTable.h"
#include "CfgItems/tables/VirtualLinkTable.h"
#include "ui/CfgCtrlList.h"

class CfgCtrlDynamicRoutingTable : public CCfgCtrlList {
public:
    // "lo0", "eth0", "ppp0".."ppp2" for 9..13, else the number.
    static std::string InterfaceName(int number);

protected:
    std::vector<Column> Columns(int width) const override;
    bool Fill() override;
    bool IsReadOnly() const override { return true; }
    bool AutoSizes() const override { return true; }
};

class CfgCtrlNeighbourStateTable : public CCfgCtrlList {
protected:
    std::vector<Column> Columns(int width) const override;
    bool Fill() override;
    bool IsReadOnly() const override { return true; }
    bool AutoSizes() const override { return true; }
};

class CfgCtrlRoutingTable : public CCfgCtrlList {
public:
    // The item's new row index, or -1 when the item refused the row (no list row then).
    int newRoute(const std::string& destination, const std::string& mask, const std::string& nextHop);
    ipFenkRouteEntry getSelected() const;
    void removeSelected();
    // "0.0.0.11".."0.0.0.13" <-> "PPP0".."PPP2"; other texts unchanged.
    static std::string ConvertIPtoPPP(const std::string& text);
    static std::string ConvertPPPtoIP(const std::string& text);

protected:
    bool RowEditsMark() const override { return true; }
    std::vector<Column> Columns(int width) const override;
    bool Fill() override;

private:
    CCfgRoutingTable* Item() const { return dynamic_cast<CCfgRoutingTable*>(m_pCfgObject); }
};

class CfgCtrlVirtualLinkTable : public CCfgCtrlList {
public:
    int add(std::uint32_t destination, std::uint32_t area);
    VirtualLinkEntry getSelected() const;
    void removeSelected();

protected:
    bool RowEditsMark() const override { return true; }
    std::vector<Column> Columns(int width) const override;
    bool Fill() override;

private:
    CfgVirtualLinkTable* Item() const { return dynamic_cast<CfgVirtualLinkTable*>(m_pCfgObject); }
};

class CfgCtrlVLANTable : public CCfgCtrlList {
public:
    // The list position of the new row, or -1.
    int add(ipFenkVLANEntry row);
    // The item's row (valid until the item changes), or null when nothing is selected.
    const ipFenkVLANEntry* getSelected() const;
    void removeSelected();
    static std::string ModeName(std::uint8_t mode);

protected:
    bool RowEditsMark() const override { return true; }
    std::vector<Column> Columns(int width) const override;
    bool Fill() override;

private:
    CfgVLANTable* Item() const { return dynamic_cast<CfgVLANTable*>(m_pCfgObject); }
    std::vector<std::string> Texts(const ipFenkVLANEntry& row) const;
};

class CCfgCtrlNTPTable : public CCfgCtrlList {
public:
    // Slot 0 takes the next of the control's own slots (100, 101, ...). The slot, or -1. The
    // list finds its rows by the item's row ids, never by slot.
    int newServer(const std::string& index, const std::string& preferred, const std::string& address,
                  const std::string& status, int slot);
    FenkNtpServerEntry getSelected() const;
    // Gives the first selected row new texts in place; false when none is selected or the item
    // refuses them.
    bool modifySelected(const std::string& index, const std::string& preferred, const std::string& address,
                        const std::string& status);
    void removeSelected();
    // Marks the selected rows for deletion on the node.
    void destroySelected();
    std::vector<int> getReservedIndexes() const;
    static std::string PreferredText(const std::string& printed);
    static std::string StatusText(const std::string& printed);

protected:
    bool RowEditsMark() const override { return true; }
    std::vector<Column> Columns(int width) const override;
    bool Fill() override;

private:
    CCfgNTPTable* Item() const { return dynamic_cast<CCfgNTPTable*>(m_pCfgObject); }
    int m_nextSlot = 100;
};

class CCfgCtrlFaultTrap : public CCfgCtrlList {
public:
    // The item's index of the new row, or -1.
    int newTrap(const std::string& index, const std::string& community, const std::string& address,
                const std::string& port, const std::string& owner, const std::string& status);
    fmFenkTrapDestEntry getSelected() const;
    void removeSelected();
    std::vector<int> getReservedIndexes() const;
    static std::string StatusText(const std::string& printed);
    // The community is a secret: the list shows only whether there is one.
    static std::string CommunityText(const std::string& community);

protected:
    bool RowEditsMark() const override { return true; }
    std::vector<Column> Columns(int width) const override;
    bool Fill() override;

private:
    CCfgFaultTraps* Item() const { return dynamic_cast<CCfgFaultTraps*>(m_pCfgObject); }
};

class CfgCtrlOSPFArea : public CCfgCtrlList {
public:
    // Hands the row to the item; true when the item took it over (and the list was refilled).
    // On false the caller still owns the row.
    bool AddArea(OSPFAreaItem* area);
    bool AddRange(OSPFRangeItem* range);
    // Gives the area with this id the type (a new type is an edit) and refills; false when the table
    // holds no such area.
    bool SetAreaType(std::uint32_t areaId, ospf_area_type type);
    void Remove();
    OSPFItem* Get() const;
    // Refills from the item; false when the rows could not all be shown (the list is then empty).
    bool Update();
    // A copy of an area with copies of its ranges, for editing an area the table holds.
    static OSPFAreaItem* CopyArea(const OSPFAreaItem& area);

protected:
    bool RowEditsMark() const override { return true; }
    std::vector<Column> Columns(int width) const override;
    bool Fill() override;
    bool AutoSizes() const override { return true; }

private:
    // What a row is, independent of where the item keeps it: a re-read makes new row objects
    // (possibly at the addresses of freed ones) but the same area and range ids. Equal rows are
    // told apart by their order.
    struct RowKey {
        bool range = false;
        std::uint32_t areaId = 0;
        std::uint16_t rangeIndex = 0;
        std::uint32_t address = 0;
        std::uint32_t mask = 0;
        int ordinal = 0;
        bool operator==(const RowKey&) const = default;
    };
    // The item's rows in list order with their keys.
    std::vector<std::pair<OSPFItem*, RowKey>> KeyedRows() const;

    CCfgOSPFArea* Item() const { return dynamic_cast<CCfgOSPFArea*>(m_pCfgObject); }
    // True when the range is a row the table (or its pending removals) already holds.
    bool IsTableRange(const OSPFRangeItem* range) const;

    std::vector<RowKey> m_rowKeys;  // a list row's data is its index here
};

class CfgCtrlRemappingTable : public CCfgCtrlList {
public:
    // The selected priority and its queue; index -1 when nothing is selected.
    CoSValue getSelected() const;
    // False, with a message saying what to read first, while the table is not read.
    bool setValue(const CoSValue& value);
    // The table was not read: says so (parent of the message) and gives false; true otherwise.
    bool CheckRead(QWidget* parent);
    bool SaveCtrlData() override;
    // Its rows say not read themselves.
    std::string RowsNotReadNote() const override { return {}; }

protected:
    std::vector<Column> Columns(int width) const override;
    bool Fill() override;
    bool ShowNotReadValue(bool notRead) override { return notRead; }
    bool HoldsNotReadValue() override { return m_bNotReadShown; }

private:
    CfgRemappingTable* Item() const { return dynamic_cast<CfgRemappingTable*>(m_pCfgObject); }
    bool m_bNotReadShown = false;
};
