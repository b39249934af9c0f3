// A part of a node window that scrolls where the MDI client area is smaller than the part needs, so the
// window opens inside the area with its status line in view.
#pragma once
#include <QScrollArea>

class CScrollToFit : public QScrollArea {
public:
    // resizable: the content fills what the window gives it, down to its least size; otherwise it keeps
    // its own size (a picture, a page of fixed size).
    CScrollToFit(QWidget* content, bool resizable, QWidget* parent = nullptr);
    // The content's whole size: what the window takes where the area has room.
    QSize sizeHint() const override;
    // A few scroll bars' widths: the window may be that small, the content then scrolls.
    QSize minimumSizeHint() const override;
};
