// Small controls: a static text on a coloured background, and picture buttons (plain and toggled).
#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <functional>

namespace fw {

class ColorStatic : public QLabel {
public:
    explicit ColorStatic(const QString& text = {}, QWidget* parent = nullptr);
    void setTextColor(const QColor& c);
    // A chosen background; useDefaultColor() goes back to the button face.
    void setColor(const QColor& c);
    void useDefaultColor();
    QColor background() const;
    QColor textColor() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_text = Qt::black;
    QColor m_color = Qt::white;
    bool m_useDefault = true;
};

// A button that shows a picture. Toggled buttons keep their state, can be locked, and report
// every change.
class ImageButton : public QAbstractButton {
public:
    explicit ImageButton(const QPixmap& picture = {}, QWidget* parent = nullptr);
    void setPicture(const QPixmap& p);
    void setDrawn(bool on);  // nothing is drawn while off
    void setToggled(bool toggledMode);
    void setLocked(bool on) { m_locked = on; }
    bool isLocked() const { return m_locked; }
    void onToggled(std::function<void(bool state)> f) { m_toggled = std::move(f); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void flip();
    QPixmap m_picture;
    bool m_drawn = true;
    bool m_toggledMode = false;
    bool m_locked = false;
    std::function<void(bool)> m_toggled;
};

}  // namespace fw
