// Controls several windows share: a report list that highlights a selected row across its width and
// tells its parent which column header was clicked, picture buttons (plain and toggled), a coloured
// static, a list box that shows the full text of a cut-off item in a tip, and drawing a picture with
// one colour left transparent.
#pragma once
#include <QLabel>
#include <QListWidget>
#include <QRgb>
#include <string>

#include "ui/ListView.h"
#include "ui/SmallControls.h"

class QPainter;

class CEListCtrl : public fw::ListView {
public:
    explicit CEListCtrl(QWidget* parent = nullptr);

    // 0 the first column's label, 1 the row to its last column, 2 the row to the client's right edge.
    void SetHighlightMode(int mode);
    int GetHighlightMode() const { return m_nHighlight; }
    int GetColumnWidth(int column) const { return columnWidth(column); }
    // The area a selected row is highlighted in, by the mode (viewport coordinates).
    QRect HighlightRect(int row) const;
    // What a click on a column header does: "WM_COLUMNCLICKED" to the parent for columns 0-3.
    void OnHeaderClicked(int column);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_nHighlight = 2;
};

class CImageButton : public fw::ImageButton {
public:
    // drawn 0: the button shows nothing.
    CImageButton(int identifier, const QPixmap& picture, int drawn, QWidget* parent = nullptr);
    int GetIdentifier() const { return m_nId; }

private:
    int m_nId;
};

// A picture button that keeps a pressed state; locked after construction. Each change is sent as
// "TstToggleButtonNotification" to the window three parents up.
class CToggledImageButton : public fw::ImageButton {
public:
    CToggledImageButton(int identifier, const QPixmap& picture, int toggled, int ownerValue, QWidget* parent = nullptr);
    int GetIdentifier() const { return m_nId; }
    int GetOwnerValue() const { return m_nOwnerValue; }
    void NotifyToggled();

private:
    int m_nId;
    int m_nOwnerValue;
};

using CStaticColor = fw::ColorStatic;

class CTitleTipListBox;

class CTitleTipWnd : public QLabel {
public:
    explicit CTitleTipWnd(CTitleTipListBox* owner);
    void Show(const QRect& screenRect, int item);
    void Hide();
    int ShownItem() const { return m_nItem; }

private:
    CTitleTipListBox* m_pOwner;
    int m_nItem = -1;
};

class CTitleTipListBox : public QListWidget {
public:
    explicit CTitleTipListBox(QWidget* parent = nullptr);
    ~CTitleTipListBox() override;

    // The rectangle the item's whole text needs (viewport coordinates); the item rectangle when it fits.
    virtual QRect GetTipRect(int item) const;
    // Shows the tip for item (-1 hides it); nothing is shown when the text fits.
    void AdjustTitleTip(int item);
    CTitleTipWnd* Tip() const { return m_pTip; }
    // A tip rectangle kept on a screen of that width.
    static QRect FitToScreen(QRect r, int screenWidth);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    CTitleTipWnd* m_pTip = nullptr;
    QPoint m_lastPos{-1, -1};
};

// Draws picture at (x, y), stretched to width x height (its own size when width is 0), leaving the
// pixels of the transparent colour out.
void DrawTransparentBitmap(QPainter& p, const QImage& picture, int x, int y, QRgb transparent, int width = 0,
                           int height = 0);
