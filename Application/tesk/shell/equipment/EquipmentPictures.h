// The pictures the equipment dialogs are made of: indoor units with their plug-in slots, the
// expansion unit, the TRESK indoor unit, and the hops (single and protected) with their far ends.
// Each picture lays out its parts as numbered rectangles, reads its part of the model, draws with
// the unit pictures, and reports hover texts and right-click selections.
#pragma once
#include <QWidget>
#include <map>
#include <string>
#include <vector>

class EqvPictureHost;
class CQelFe;
class CQelNe;
class QCheckBox;
namespace fw {
struct MenuItem;
}

class CEqvCtrl : public QWidget {
public:
    CEqvCtrl(std::string ownSlot, int templateId, QSize size, int placeholderId, EqvPictureHost* host);
    ~CEqvCtrl() override;

    virtual void RefreshFromModel() = 0;
    // Where a hop line meets this picture, in the dialog's coordinates; (0,0) for none.
    virtual QPoint GetLinkPoint(QPoint hopPoint, const std::string& slotName) { return {}; }
    virtual std::string GetSlotName() const { return m_strSlot; }
    // Slot name of the unit under a client point; fills the status suffix and the selection flags.
    virtual std::string HitTest(QPoint client, bool& farEnd, std::string& status) = 0;
    virtual void ClearHover(const std::string& slotName);
    virtual bool KeepSlot(std::string& slotName) { return true; }
    virtual void ReadModel() = 0;
    virtual void CheckAlive() {}

    // The mouse over a client point / a right click there (as the window's events do).
    void HoverAt(QPoint client);
    void ContextMenuAt(QPoint client, QPoint global);
    // Drops the hover when the pointer is no longer over the picture: a leave the picture never got
    // (a modal window or menu had the pointer when it went) must not leave the frame behind.
    void RecheckHover();

    int TemplateId() const { return m_nTemplate; }
    QRect ControlRect(int id) const;
    const std::string& HoverText() const { return m_strHover; }
    int HoveredControl() const { return m_nHovered; }
    // The picture shown in a part (for checks); 0 when none.
    virtual int PictureOf(int controlId) const;
    bool IsGreyed(int controlId) const;
    int LastMenu() const { return m_nLastMenu; }

    // Shared lookups.
    std::string GetSlotUnit(const std::string& slot, int& colour);
    void QuerySlotState(CQelFe* unit, bool& inModel, bool& installed);
    int FindUnitInStructure(const std::string& slot, std::string& type);
    // Hop up, RX level text and BER status of a radio from the last status scan.
    // hopRead: a status scan read the hop's state (else hopUp is false and says nothing).
    void GetRadioState(CQelFe* radio, std::string& rxLevel, bool& hopUp, bool& hopRead, unsigned& ber);
    // The picture of a type, with the LED state as the connection allows.
    int Bitmap(const std::string& type, int colour, bool farEnd = false) const;
    bool IsAlive(CQelFe* unit) const;
    // The Polling choice the view remembers for this picture's hop (on until switched off).
    bool PollingChosen() const;
    CQelFe* UnitInSlot(const std::string& slot) const;

    // A slot of a unit picture: the unit there (or in the structure only) and its state.
    struct PartState {
        std::string name;
        std::string unitName;
        int fe = -1;
        bool inModel = true, installed = true;
    };
    // Fills part for slot name; answers the unit's type (the structure's when not in the model).
    std::string ReadPart(PartState& part, const std::string& name, int& colour);

protected:
    void AddControl(int id, QRect r) { m_controls[id] = r; }
    void SetPicture(int controlId, int pictureId) { m_pictures[controlId] = pictureId; }
    void SetGreyed(int controlId, bool on) { m_greyed[controlId] = on; }
    void DrawPart(QPainter& p, int controlId, int pictureId);
    void DrawHoverFrame(QPainter& p, const QColor& c);
    void DrawGreyed(QPainter& p, int controlId);
    void DrawText(QPainter& p, int controlId, const std::string& text, int pointSize, int flags);
    virtual void PaintPicture(QPainter& p) = 0;

    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool event(QEvent* e) override;

    std::vector<int> m_hot;
    int m_nOwnUnit = -1;
    std::string m_strSlot;
    CQelNe* m_pNe = nullptr;
    EqvPictureHost* m_pDlg;
    QPoint m_lineStarts[4];
    QPoint m_lineEnds[4];
    bool m_bStatusShown = true;
    bool m_bOffline = true;
    int m_nHovered = 0;
    // Checks now and then, while a part is hovered, that the pointer is still there.
    class QTimer* m_pHoverWatch = nullptr;
    int m_nTemplate;
    std::string m_strHover;
    bool m_bSelInstalled = false;
    bool m_bSelInModel = false;
    int m_nLastMenu = 0;
    std::map<int, QRect> m_controls;
    std::map<int, int> m_pictures;
    std::map<int, bool> m_greyed;
};

// An indoor unit ("IUA" or "IUB") with its three plug-in slots.
class CIuCtrl : public CEqvCtrl {
public:
    CIuCtrl(const std::string& slot, int placeholderId, EqvPictureHost* host);
    void RefreshFromModel() override;
    QPoint GetLinkPoint(QPoint hopPoint, const std::string& slotName) override;
    std::string HitTest(QPoint client, bool& farEnd, std::string& status) override;
    void ReadModel() override;
    void CheckAlive() override;
    void ClearLines();
    bool IsMaster() const { return m_bMaster; }

protected:
    void PaintPicture(QPainter& p) override;

private:
    using Slot = PartState;
    std::string StatusOf(const std::string& unitName, bool installed) const;
    Slot m_body;
    Slot m_slots[3];
    bool m_bMaster = false;
};

// The expansion unit ("SLOT5A" or "SLOT5B") with two plug-in slots.
class CDavCtrl : public CEqvCtrl {
public:
    CDavCtrl(const std::string& slot, int placeholderId, EqvPictureHost* host);
    void RefreshFromModel() override;
    std::string HitTest(QPoint client, bool& farEnd, std::string& status) override;
    void ReadModel() override;
    void CheckAlive() override;

protected:
    void PaintPicture(QPainter& p) override;

private:
    using Part = PartState;
    Part m_body;
    Part m_slots[2];
};

// The TRESK indoor unit ("IU").
class CTreskCtrl : public CEqvCtrl {
public:
    CTreskCtrl(const std::string& slot, int placeholderId, EqvPictureHost* host);
    void RefreshFromModel() override;
    QPoint GetLinkPoint(QPoint hopPoint, const std::string& slotName) override;
    std::string HitTest(QPoint client, bool& farEnd, std::string& status) override;
    void ReadModel() override;
    void CheckAlive() override;
    void ClearLines();

protected:
    void PaintPicture(QPainter& p) override;

private:
    std::string m_unitName;
    bool m_bInModel = true, m_bInstalled = true;
};

// One radio of a hop picture, near end and far end.
struct EqvRadioRow {
    std::string slot;
    std::string slotDisplay;
    std::string unitName;
    std::string farRadioName;
    std::string rxLevel, farRxLevel;
    // Why the far end's alarm LEDs show as not read; empty while its fault status is read.
    std::string farStatusNote;
    int nearBitmap = 1615;
    int hopStatus = 1613;
    int farRadio = 1615;
    int farIndoor = 1615;
    int fe = -1;
    bool hopUp = false, inModel = true, installed = true, tx = false, rx = false;
    // The node has a far end here that the far ends' read could not build: "?" plates where its units
    // would be, and farStatusNote says why.
    bool farNotRead = false;
    unsigned ber = 2;
};

// One unprotected hop: the near radio, the hop status and the far end.
class CHopCtrl : public CEqvCtrl {
public:
    CHopCtrl(const std::string& slot, int placeholderId, EqvPictureHost* host);
    void RefreshFromModel() override;
    QPoint GetLinkPoint(QPoint hopPoint, const std::string& slotName) override;
    std::string HitTest(QPoint client, bool& farEnd, std::string& status) override;
    bool KeepSlot(std::string& slotName) override;
    void ReadModel() override;
    void CheckAlive() override;
    void SetSlotName(const std::string& s) { m_strSlot = s; }
    const EqvRadioRow& Row() const { return m_row; }
    QCheckBox* PollingBox() const { return m_pPolling; }
    void OnPollingClicked();

protected:
    void PaintPicture(QPainter& p) override;

private:
    EqvRadioRow m_row;
    QCheckBox* m_pPolling;
    bool m_bPollingAllowed = false;
};

// A protected hop: two radios, each with its hop status and far end.
class CHopProtCtrl : public CEqvCtrl {
public:
    CHopProtCtrl(const std::string& slot, int placeholderId, EqvPictureHost* host);
    void RefreshFromModel() override;
    QPoint GetLinkPoint(QPoint hopPoint, const std::string& slotName) override;
    std::string HitTest(QPoint client, bool& farEnd, std::string& status) override;
    void ReadModel() override;
    void CheckAlive() override;
    std::string PartnerSlot() const;
    const EqvRadioRow& Own() const { return m_own; }
    const EqvRadioRow& Partner() const { return m_partner; }
    bool OwnOnTop() const { return m_bOwnUpper; }

protected:
    void PaintPicture(QPainter& p) override;

private:
    void ReadRadio(EqvRadioRow& row, const std::string& slot);
    EqvRadioRow m_own, m_partner;
    bool m_bOwnUpper = false;
    QCheckBox* m_pPolling;
};

namespace tesk {
// Hop id of a near radio by its slot (A side and TRESK 1-4; B side 5-8, or its A partner's in a
// protected mode); 0 for other slots.
int HopIdOfSlot(const std::string& slot, unsigned operatingMode);
// Hop id of the radio in slot: the far-end manager's, else by the slot rule above.
int HopIdOfRadio(CQelNe* ne, const std::string& slot);
// Switches the far end's status scan of the radio's hop.
void SetFarStatusScan(CQelNe* ne, const std::string& slot, bool on);
// Index 1-4 of a radio slot ("OU1A"/"OU1B"/"OU1" 1, ...); 0 for others.
int RadioIndexOfSlot(const std::string& slot);
// Menu 6091: the context menu of a unit and of the dialog background.
const std::vector<fw::MenuItem>& EqvUnitMenu();
}  // namespace tesk
