/*
 * Two small custom-painted widgets: a text label on a solid background and a picture button. The
 * button has two modes. In the plain one, input goes to QAbstractButton and only the picture is
 * painted; in toggle mode the mouse and Space handlers take over, and each change runs through
 * flip, which updates the checked state, repaints and then notifies the callback.
 */
#include "ui/SmallControls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace fw {

ColorStatic::ColorStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAlignment(Qt::AlignCenter);
}

void ColorStatic::setTextColor(const QColor& c) {
    m_text = c;
}
void ColorStatic::setColor(const QColor& c) {
    m_color = c;
    m_useDefault = false;
}
void ColorStatic::useDefaultColor() {
    m_useDefault = true;
}
// The palette is read on each call, so the default background follows later palette changes.
QColor ColorStatic::background() const {
    return m_useDefault ? palette().color(QPalette::Button) : m_color;
}

// QLabel's own painting is not called, so the text is drawn literally and a pixmap set on the
// label would not show.
void ColorStatic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background());
    p.setPen(m_text);
    p.setFont(font());
    p.drawText(rect(), static_cast<int>(alignment()), text());
}

ImageButton::ImageButton(const QPixmap& picture, QWidget* parent)
    : QAbstractButton(parent), m_picture(picture) {}

void ImageButton::setPicture(const QPixmap& p) {
    m_picture = p;
    update();
}

// Only painting depends on this flag; an undrawn button still receives mouse and key input.
void ImageButton::setDrawn(bool on) {
    m_drawn = on;
    update();
}

void ImageButton::setToggled(bool toggledMode) {
    m_toggledMode = toggledMode;
    setCheckable(toggledMode);
}

// The 4 extra pixels match the 2-pixel margin paintEvent leaves on each side.
QSize ImageButton::sizeHint() const {
    return m_picture.isNull() ? QSize(24, 24) : m_picture.size() + QSize(4, 4);
}

void ImageButton::flip() {
    setChecked(!isChecked());
    update();
    // Called last, so the callback sees the new state through isChecked as well as its argument.
    if (m_toggled) m_toggled(isChecked());
}

void ImageButton::mousePressEvent(QMouseEvent* e) {
    if (m_toggledMode) {
        // The state changes on the press, and a locked button ignores the mouse.
        if (!m_locked && e->button() == Qt::LeftButton) flip();
        e->accept();
        return;
    }
    QAbstractButton::mousePressEvent(e);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* e) {
    // The press already toggled. Passing the release on to the base class is avoided, so the base
    // can't treat it as part of a click.
    if (m_toggledMode) {
        e->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void ImageButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // A double click is one more press: two toggles in all.
    mousePressEvent(e);
}

void ImageButton::keyPressEvent(QKeyEvent* e) {
    if (m_toggledMode && e->key() == Qt::Key_Space) {
        if (!m_locked) flip();
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void ImageButton::paintEvent(QPaintEvent*) {
    if (!m_drawn) return;
    QPainter p(this);
    if (m_toggledMode) {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.state |= isChecked() ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
        // A checked button moves its picture one pixel right and down to look pressed: at 28 by
        // 28, the 24 by 24 area starts at (3, 3) instead of (2, 2).
        const QRect inner =
            rect().adjusted(2, 2, -2, -2).translated(isChecked() ? 1 : 0, isChecked() ? 1 : 0);
        if (!m_picture.isNull()) {
            // The locked picture is scaled before the style greys it, since drawItemPixmap only
            // aligns it, whereas drawPixmap stretches to the rectangle itself.
            if (m_locked)
                style()->drawItemPixmap(
                    &p, inner, Qt::AlignCenter,
                    style()->generatedIconPixmap(QIcon::Disabled, m_picture.scaled(inner.size()), nullptr));
            else
                p.drawPixmap(inner, m_picture);
        }
        return;
    }
    // Unscaled from the top-left corner, clipped to the button.
    if (!m_picture.isNull()) p.drawPixmap(0, 0, m_picture);
}

}  // namespace fw
