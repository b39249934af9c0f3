// PI bits wired to the I/O lines of the AUX plug-in units: the page of the fault settings sheet, its
// end buttons and the strip that draws the connections.
#pragma once
#include <QPushButton>
#include <QWidget>
#include <array>
#include <vector>

#include "cross-connections/core/AuxPiccLogic.h"
#include "node-settings/CfgPropertyPage.h"

class CCfgList;
class QLabel;
class CQelFe;
class CQelAuxCCContext;
class CAuxPICC;
class CQelProgressActor;

// The strip between the two button columns.
class CAuxCrossConCtrl : public QWidget {
public:
    CAuxCrossConCtrl(CAuxPICC& page, QWidget* parent);
    auxpicc::Strip& Model();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    CAuxPICC& m_page;
};

// One end button: a left click is the explicit choice of the end, a focus move only selects.
class CPIBitOrAAuxLineButton : public QPushButton {
public:
    CPIBitOrAAuxLineButton(CAuxPICC& page, int end, const QString& text, QWidget* parent);
    int End() const { return m_end; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    CAuxPICC& m_page;
    int m_end;
    bool m_clicking = false;
};

class CAuxPICC : public CCfgPropertyPage {
public:
    CAuxPICC(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);

    bool onSetActive() override;
    void onOK() override;
    void onCancel() override;
    void OnSheetSent(bool taken) override;
    void OnSheetSendStopped(bool declined) override;

    // What the buttons, the strip and the popup commands do.
    void OnEndFocus(int end, bool click);
    void OnRemoveRequest();  // double click or Delete
    void OnStripClick(int piEnd, int lineEnd);
    void OnContextMenu(int end, const QPoint& globalPos);
    void OnRemoveConnection();
    void OnToPIBit(int bit);
    void OnToIoLine(int unit, int line);

    int UnitCount() const { return static_cast<int>(m_units.size()); }
    CPIBitOrAAuxLineButton* Button(int end) const { return m_buttons[static_cast<std::size_t>(end)]; }
    CAuxCrossConCtrl* StripControl() const { return m_ctrl; }
    auxpicc::Strip& StripModel() { return m_strip; }
    auxpicc::Selection& Selection() { return m_selection; }
    // Says when the node's PI-bit connections were not read: an empty strip would pass for none.
    QLabel* NotReadNote() const { return m_notRead; }
    // Bands of the ends from the buttons' places.
    void LayOutBands();

private:
    void ReadConnections();
    // Runs one of the context's actors; the strip draws its last reading meanwhile.
    void RunOnNode(CQelProgressActor* actor, int captionId, bool send);
    void SetUpLines();
    void RefreshLines();
    void Report(long result, const char* what);
    int Direction(int lineEnd) const;

    struct Unit {
        CQelFe* fe = nullptr;
        bool isProtected = false;
    };
    CQelAuxCCContext* m_ctx = nullptr;
    std::vector<Unit> m_units;
    std::array<CCfgList*, 12> m_directions{};
    std::array<CPIBitOrAAuxLineButton*, auxpicc::kEnds> m_buttons{};
    std::array<QWidget*, 3> m_captions{};
    QLabel* m_notRead = nullptr;
    CAuxCrossConCtrl* m_ctrl = nullptr;
    auxpicc::Strip m_strip;
    auxpicc::Selection m_selection;
    bool m_first = true;
    bool m_sendAfterSheet = false;
    // An actor works on the context on the progress worker: the UI thread must not read it.
    bool m_nodeWork = false;
    // The strip's last reading of the context, by PI bit (1..8).
    std::array<std::vector<auxpicc::RawConnection>, 9> m_lastRead;
};
