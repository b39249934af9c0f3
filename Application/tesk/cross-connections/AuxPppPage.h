// The AUX and PPP cross-connections page: the indoor unit's PPP interfaces and the AUX units' fast
// and slow lines joined to the service slots of the buses, drawn as a picture.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPointF>

#include "cross-connections/core/AuxPppLogic.h"
#include "node-settings/CfgPropertyPage.h"

class CCfgObject;
class CQelAuxCCContext;
class QLabel;
class QPushButton;
class QWidget;

class AuxPppCC : public CCfgPropertyPage {
public:
    AuxPppCC(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    ~AuxPppCC() override;

    bool onSetActive() override;
    // Asks before a change that moves the PPP interface the program's link runs on; No takes the
    // whole change back and keeps the sheet open.
    bool onApply() override;
    void onOK() override;
    void onCancel() override;
    void OnSheetSendStopped(bool declined) override { m_bDeclined = m_bDeclined || declined; }

    // The clicks, as the buttons give them (also for tests).
    void OnPppButton(int point);
    void OnAuxPortButton(int point);
    void OnBusSlotButton(int point);
    void OnDelete();
    void OnRButtonUp();

    // State the picture shows.
    int TargetOf(int source) const { return m_map[static_cast<std::size_t>(source)]; }
    std::uint32_t Tsa(int ppp) const { return m_tsa[static_cast<std::size_t>(ppp)]; }
    bool IsNumbered(int ppp) const { return m_numbered[static_cast<std::size_t>(ppp)]; }
    bool IsPointEnabled(int point) const;
    int SelectedSource() const { return m_src; }
    int SelectedTarget() const { return m_tgt; }
    bool PppSupported() const { return m_pppSupported; }
    // The PPP interface the program's own link runs on, -1 none or unknown.
    int LinkPpp() const;
    // The node did not give its connections (no answer, or the user's Cancel): the picture says so.
    bool ConnectionsNotRead() const { return m_bNotRead; }
    // The note the picture shows then, empty otherwise.
    std::string NotReadNote() const;

    // Lines to draw in the drawing area's coordinates.
    struct Line {
        QPointF from, to;
        bool curved, selected;
    };
    std::vector<Line> Lines() const;

private:
    friend class AuxPppArea;
    void UpdateButtonStates();
    void EnableButtonsAsBuilt();
    // Every PPP interface and AUX line as read from the node.
    void BackToTheNode();
    // After the node refused AUX fast lines: each PPP interface sent to a line the node does not carry
    // gets its time slot back as the node had it, and the user is told.
    void PutBackPppsWithoutAuxLine(COvraCore* link);
    // The AUX port whose fast line PPP k takes over in this change; -1 when it takes none.
    int NewAuxPortOf(std::size_t k) const;
    // Before the lines go: the fast line of an interface whose time slot the node did not take.
    void DropAuxLinesOfPppsNotTaken();
    // A greyed button says why in its tooltip; an enabled one says nothing.
    void UpdateButtonTips();
    void ConnectOrHighlight();
    bool StoreConnection(int source, int target);
    void RemoveAuxLineConnection(int port);
    void ClearLineConnections(int port);
    int FindSourceOfTarget(int target) const;
    void BuildConnectionMap();
    void UpdateBusLabels();
    void Redraw();
    std::uint8_t IuSlot() const;

    CQelAuxCCContext* m_ctx = nullptr;
    unsigned m_mode = 0;
    bool m_pppSupported = false;
    bool m_numberingSupported = false;
    bool m_x = true;
    bool m_first = true;
    bool m_bNotRead = false;
    // The user answered No to the send question on this OK.
    bool m_bDeclined = false;
    // Whether each PPP time slot came from the node on this opening: given, never given, or kept from before.
    enum class PppRead { Given, Never, Before };
    std::array<PppRead, 3> m_pppNotRead{};
    QLabel* m_notRead = nullptr;
    std::array<bool, auxppp::kPointCount> m_avail{};
    std::array<bool, auxppp::kPointCount> m_inUse{};
    std::array<bool, auxppp::kPointCount> m_marked{};
    std::array<int, auxppp::kSourceCount> m_map{};
    std::array<int, 3> m_pppPort{};
    std::array<bool, 3> m_numbered{};
    std::array<bool, 3> m_numberedBefore{};
    std::array<std::uint32_t, 3> m_tsa{};
    std::array<std::uint32_t, 3> m_tsaBefore{};
    std::array<CCfgObject*, 3> m_items{};
    std::array<std::unique_ptr<CCfgObject>, 3> m_clears;
    std::array<std::unique_ptr<CCfgObject>, 3> m_addresses;
    int m_src = -1;
    int m_tgt = -1;
    QWidget* m_area = nullptr;
    std::array<QPushButton*, auxppp::kPointCount> m_buttons{};
};

namespace tesk {
// Builds and runs the AUX and PPP cross-connection sheet for the indoor unit.
void RunAuxPppSheet();
}  // namespace tesk
