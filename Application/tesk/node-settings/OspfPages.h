// The OSPF pages of the network settings sheet (unit 0): areas and ranges, router ID, the use of
// OSPF on each IP interface, virtual links, and the neighbours the node reports; and their dialogs.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "CfgItems/tables/OSPFArea.h"
#include "node-settings/BinderPage.h"
#include "ui/Dialog.h"

class CfgCtrlOSPFArea;
class CfgCtrlVirtualLinkTable;
class OSPFAreaItem;
class OSPFRangeItem;

// The per-interface values the "More interface settings" dialog edits: eth0, ppp0, ppp1, ppp2. A value
// the node did not give (and the user did not set) is not known: shown as not read and never stored.
struct OspfInterfaceValues {
    struct Interface {
        std::uint32_t metric = 0;
        int authType = 0;  // 0 none, 1 password, 2 MD5
        std::string authData;
        bool metricKnown = true, typeKnown = true, dataKnown = true;
        bool operator==(const Interface&) const = default;
    };
    std::uint32_t eth0Priority = 0;
    bool priorityKnown = true;
    std::array<Interface, 4> interfaces{};
    bool operator==(const OspfInterfaceValues&) const = default;
};

namespace tesk {
// The authentication data a type takes: none empty, password 1..8 characters, MD5 1..16; never a
// comma or a control character, which would end or split the node command.
bool IsValidOspfKey(int authType, const std::string& data);
}  // namespace tesk

class OrvueOSPF : public CBinderPage {
public:
    static constexpr int kAreas = 468, kNewArea = 522, kNewRange = 467, kModifyArea = 469, kRemoveArea = 523;
    static constexpr int kRouterId = 514, kAsbr = 622;
    static constexpr int kUse[4] = {298, 299, 300, 301};
    static constexpr int kAreaId[4] = {524, 525, 526, 527};
    static constexpr int kMoreSettings = 324;
    static constexpr int kLinks = 536, kAddLink = 322, kModifyLink = 325, kRemoveLinks = 323;

    OrvueOSPF(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    bool onSetActive() override;
    void exchange(fw::DataExchange& dx) override;
    void onOK() override;

    void OnNewArea();
    void OnNewRange();
    void OnModifyArea();
    void OnRemoveArea();
    void OnUseOspf(int n);
    void OnMoreInterfaceSettings();
    void OnAddLink();
    void OnModifyLink();
    void OnRemoveLinks();
    void FillAreaIdCombos();
    void UpdateAreaButtons();
    void UpdateLinkButtons();

    CfgCtrlOSPFArea* Areas() const;
    CfgCtrlVirtualLinkTable* Links() const;
    OspfInterfaceValues InterfaceValues() const;
    // Stores the values into the items, marking only those that changed.
    void SetInterfaceValues(const OspfInterfaceValues& values);

private:
    bool m_bAsbr = false;
    bool m_bCombosFilled = false;
};

class OrvueNeighbourTable : public CBinderPage {
public:
    static constexpr int kList = 533, kRefresh = 534;
    OrvueNeighbourTable(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    void OnRefresh();
};

class OrvueNewOSPFAreaDlg : public fw::Dialog {
public:
    static constexpr int kAreaId = 518, kType = 521;
    // Without a row a new one is made on OK (TakeRow()); with one the dialog shows it and OK only
    // records the chosen type (Type()): the caller changes the row through the list.
    explicit OrvueNewOSPFAreaDlg(OSPFAreaItem* row, QWidget* parent = nullptr);
    ~OrvueNewOSPFAreaDlg() override;
    bool onInitDialog() override;
    void onOK() override;
    // The new row, handed over to the caller (null unless a new area was confirmed).
    OSPFAreaItem* TakeRow();
    ospf_area_type Type() const { return m_type; }

private:
    OSPFAreaItem* m_pRow = nullptr;
    bool m_bOwned = false;
    // The area shown when the dialog modifies one.
    bool m_bModify = false;
    std::uint32_t m_areaId = 0;
    ospf_area_type m_type = ospf_area_stub;
};

class OrvueNewOSPFRangeDlg : public fw::Dialog {
public:
    static constexpr int kParent = 331, kAddress = 520, kMask = 521, kAdvertise = 298;
    OrvueNewOSPFRangeDlg(std::vector<std::uint32_t> areaIds, QWidget* parent = nullptr);
    ~OrvueNewOSPFRangeDlg() override;
    bool onInitDialog() override;
    void onOK() override;
    OSPFRangeItem* TakeRow();

private:
    std::vector<std::uint32_t> m_areaIds;
    OSPFRangeItem* m_pRow = nullptr;
};

class OrvueNewOSPFVLink : public fw::Dialog {
public:
    static constexpr int kDestination = 601, kArea = 602;
    OrvueNewOSPFVLink(std::uint32_t destination, std::uint32_t area, QWidget* parent = nullptr);
    bool onInitDialog() override;
    void onOK() override;
    std::uint32_t m_destination;
    std::uint32_t m_area;
};

class OrvueOSPFInterfaceSettings : public fw::Dialog {
public:
    static constexpr int kPriority = 439;
    static constexpr int kMetric[4] = {441, 444, 446, 448};
    static constexpr int kType[4] = {331, 332, 333, 334};
    static constexpr int kData[4] = {440, 443, 445, 447};

    explicit OrvueOSPFInterfaceSettings(OspfInterfaceValues& values, QWidget* parent = nullptr);
    bool onInitDialog() override;
    void onOK() override;
    void OnTypeChanged(int n);

private:
    OspfInterfaceValues& m_values;
};
