// Pages of the network settings sheet for the indoor unit (unit 0): IP interfaces, static and dynamic
// routes, and the route entry dialog.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "node-settings/BinderPage.h"
#include "ui/Dialog.h"

class CfgCtrlRoutingTable;

namespace tesk {
// "a.b.c.d", most significant byte first.
std::string FormatIpText(std::uint32_t address);
// The program's address parser: blank text (or a blank part) reads as 0, spaces around the parts
// are allowed; nothing when a part is not a number from 0 to 255.
std::optional<std::uint32_t> ParseIpText(const std::string& text);
// A PPP time-slot value whose top byte is 254 marks an automatically configured interface.
bool IsAutoConfiguredTsa(const std::string& tsaText);
// Time-slot items are shown only on a "Vantor 19" node whose indoor unit has features 52 and 84.
bool UsesPppTimeSlots();
// Most static routes a node holds.
constexpr int kMaxRoutes = 50;
}  // namespace tesk

// A page that also binds the PPP time-slot items (never shown) when the node uses them.
class CPppTimeSlotPage : public CBinderPage {
public:
    using CBinderPage::CBinderPage;
    // Whether PPPn (0..2) is in automatic configuration.
    bool IsAutoConfigured(int n) const;

protected:
    // Binds the three time-slot items; false when the node does not use them.
    bool BindTimeSlots();
};

class OrvueIPSettings : public CPppTimeSlotPage {
public:
    static constexpr int kEthIp = 412, kEthMask = 413, kPpp0Ip = 414, kGateway = 415, kPpp0Mask = 416,
                         kPpp1Ip = 417, kPpp1Mask = 418, kPpp2Ip = 419, kPpp2Mask = 613;
    static constexpr int kAutoNote = 615;  // 615 + n for PPPn
    static constexpr int kConfigurePpp = 322;

    OrvueIPSettings(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    void exchange(fw::DataExchange& dx) override;
    void onOK() override;
    void OnConfigurePppCrossConnections();
    // Shows the note in place of the address fields of each automatically configured PPP interface.
    void ApplyAutoConfiguration();

private:
    bool m_bTimeSlots = false;
};

class OrvueRoutingTable : public CPppTimeSlotPage {
public:
    static constexpr int kList = 435;
    static constexpr int kNew = 322, kModify = 323, kCopy = 324, kRemove = 325;

    OrvueRoutingTable(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    bool onInitDialog() override;
    void onOK() override;

    void OnNewRoute();
    void OnModifyRoute() { ModifyOrCopy(true); }
    void OnCopyRoute() { ModifyOrCopy(false); }
    void OnRemoveRoutes();
    void UpdateButtons();
    CfgCtrlRoutingTable* Routes() const;
    // "PPP0".."PPP2" for the interfaces in automatic configuration.
    std::vector<std::string> UnnumberedInterfaces() const;

private:
    void ModifyOrCopy(bool replace);
};

class OrvueNewRoutingDlg : public fw::Dialog {
public:
    static constexpr int kDestination = 436, kMask = 437, kNextHop = 438, kInterfaces = 331, kNumbered = 618,
                         kUnnumbered = 619;

    OrvueNewRoutingDlg(std::string& destination, std::string& mask, std::string& nextHop,
                       std::vector<std::string> interfaces, QWidget* parent = nullptr);
    bool onInitDialog() override;
    void onOK() override;
    void OnNumbered();
    void OnUnnumbered();
    void OnAddressChanged();

private:
    std::string& m_destination;
    std::string& m_mask;
    std::string& m_nextHop;
    std::vector<std::string> m_interfaces;
};

class OrvueDynamicRoutingTable : public CBinderPage {
public:
    static constexpr int kList = 435, kRefresh = 535;
    OrvueDynamicRoutingTable(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    void OnRefresh();
};
