/*
 * A frameless scroll area that derives its size hints from its content, so layouts can give it the
 * full size or shrink it until it scrolls.
 */
#include "shell/frame/ScrollToFit.h"

#include <QStyle>

CScrollToFit::CScrollToFit(QWidget* content, bool resizable, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(resizable);
    // The content's own controls take the keyboard, not the frame around them.
    setFocusPolicy(Qt::NoFocus);
    setWidget(content);
}

QSize CScrollToFit::sizeHint() const {
    const QWidget* content = widget();
    if (!content) return QScrollArea::sizeHint();
    const QSize own =
        widgetResizable() ? content->sizeHint().expandedTo(content->minimumSize()) : content->size();
    // The frame's width counts on both sides; without it the content would be slightly short of
    // room and scroll bars could appear.
    return own + QSize(2 * frameWidth(), 2 * frameWidth());
}

QSize CScrollToFit::minimumSizeHint() const {
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize few(4 * bar, 4 * bar);
    return widget() && widgetResizable() ? widget()->minimumSizeHint().boundedTo(few) : few;
}
