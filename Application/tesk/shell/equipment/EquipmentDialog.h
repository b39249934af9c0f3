// The equipment dialog inside the equipment view: the network element's identity and LED, the
// refresh controls, the hover text and the unit pictures joined by hop lines. CEqv2IU serves every
// node type but "Vantor TRESK", which has CEqvTresk.
#pragma once
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "shell/equipment/EquipmentEnv.h"
#include "ui/ControlHost.h"

class CEqvCtrl;
class CHopCtrl;
class CHopProtCtrl;
class CIuCtrl;
class CDavCtrl;
class CTreskCtrl;
class CQelNe;
class QLineEdit;
class QSpinBox;
class QCheckBox;
class QLabel;

class CEqvDlg : public QWidget, public fw::ControlHost, public EqvPictureHost {
public:
    CEqvDlg(int templateId, QSize size, QWidget* parent, EqvViewHost* view);
    ~CEqvDlg() override;

    virtual void RefreshFromModel();
    virtual void ArrangeHops() = 0;

    // Enter in the refresh-time edit: clamp to 10..3600, store the setting, give it to the view.
    void ApplyRefreshTime();
    void ShowHoverInfo(const std::string& slotName, const std::string& hoverText) override;
    std::string TakeNextOuSlot() override;
    void CollectOuSlots();
    // The check box "Show hop and status information" was clicked.
    void OnShowStatusClicked();
    // Right click on the background: the network element is selected and menu 6091 shown.
    void ContextMenuAt(QPoint global);

    int TemplateId() const { return m_nTemplate; }
    QWidget* HostWidget() override { return this; }
    EqvViewHost* View() const override { return m_pView; }
    QRect Placeholder(int id) const override;
    CHopCtrl* Hop(int row) const { return m_hops.at(static_cast<std::size_t>(row)); }
    CHopProtCtrl* ProtectedHop() const { return m_pProt; }
    CEqvCtrl* IndoorA() const { return m_pIuA; }
    CEqvCtrl* IndoorB() const { return m_pIuB; }
    CEqvCtrl* Expansion() const { return m_pDav; }
    int ArrangedMode() const { return m_nOpMode; }
    // What the last refresh repainted: true for the LED area only.
    bool LastRepaintLedOnly() const { return m_bLedOnly; }
    const std::array<std::string, 4>& OuList() const { return m_ouList; }
    int LedPicture() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void AddPlaceholder(int id, QRect r) { m_placeholders[id] = r; }
    void DestroyHop(int row);
    void DestroyProtected();
    // Draws the line from an indoor-unit picture's connector for slot to link (dialog coordinates).
    void DrawHopLine(QPainter& p, CEqvCtrl* indoor, const std::string& slot, QPoint link);

    EqvViewHost* m_pView;
    int m_nTemplate;
    int m_nBackground1 = 0, m_nBackground2 = 0;
    std::array<std::string, 4> m_ouList;
    std::array<std::string, 4> m_rememberedHopSlots;
    std::string m_rememberedProtSlot;
    std::array<CHopCtrl*, 4> m_hops{};
    CHopProtCtrl* m_pProt = nullptr;
    CEqvCtrl* m_pIuA = nullptr;
    CEqvCtrl* m_pIuB = nullptr;
    CEqvCtrl* m_pDav = nullptr;
    CQelNe* m_pNe = nullptr;
    bool m_bInitialised = false;
    std::array<int, 5> m_rememberedVisible{};
    int m_nOpMode = -1;
    bool m_bLedOnly = false;
    std::map<int, QRect> m_placeholders;
    QLineEdit* m_pRefreshEdit = nullptr;
    QSpinBox* m_pSpin = nullptr;
    QCheckBox* m_pShowStatus = nullptr;
    QLabel* m_pHover = nullptr;
    QLabel* m_pCountdown = nullptr;
};

class CEqv2IU : public CEqvDlg {
public:
    CEqv2IU(QWidget* parent, EqvViewHost* view);
    void RefreshFromModel() override;
    void ArrangeHops() override;
};

class CEqvTresk : public CEqvDlg {
public:
    CEqvTresk(QWidget* parent, EqvViewHost* view);
    void RefreshFromModel() override;
    void ArrangeHops() override;
};
