/*
 * Finds the window a dialog belongs to and centres the dialog on it, moving it clear of windows
 * marked by keepUncovered and then back inside the screen's available area. The mark is a dynamic
 * property on the window, read again at each placement.
 */
#include "ui/Placement.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace fw {

namespace {
constexpr const char* kKeepUncovered = "fwKeepUncovered";
constexpr int kGap = 8;
}  // namespace

QWidget* ownerWindowOf(QWidget* parent, const QWidget* self) {
    // A hidden parent window does not count; the walk goes on to the window above it.
    for (QWidget* w = parent; w; w = w->parentWidget()) {
        w = w->window();
        if (w != self && w->isVisible()) return w;
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != self && modal->isVisible())
        return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active != self) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != self && w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
    return nullptr;
}

void keepUncovered(QWidget* window, bool on) {
    if (window) window->setProperty(kKeepUncovered, on);
}

void placeOnOwner(QWidget* window, const QWidget* owner) {
    if (!window) return;
    QScreen* screen = owner ? owner->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect avail = screen->availableGeometry();
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    const QSize size = window->frameGeometry().size();
    const QRect around = owner ? owner->frameGeometry() : avail;
    QRect r(QPoint(0, 0), size);
    r.moveCenter(around.center());
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w == window || !w->isVisible() || !w->property(kKeepUncovered).toBool()) continue;
        const QRect keep = w->frameGeometry();
        if (!r.intersects(keep)) continue;
        // Below the progress window when there is room, else above it.
        QRect below = r;
        below.moveTop(keep.bottom() + kGap);
        QRect above = r;
        above.moveBottom(keep.top() - kGap);
        // Below is also chosen when neither side has room; the clamp that follows then pulls it
        // back on screen.
        r = below.bottom() <= avail.bottom() || above.top() < avail.top() ? below : above;
    }
    // QRect's right edge is inclusive, hence the + 1: on 0 to 999 a width of 300 allows left up to
    // 700. A width of 1200 would give -200, so max keeps the left edge at 0.
    r.moveLeft(std::clamp(r.left(), avail.left(), std::max(avail.left(), avail.right() - r.width() + 1)));
    r.moveTop(std::clamp(r.top(), avail.top(), std::max(avail.top(), avail.bottom() - r.height() + 1)));
    window->move(r.topLeft());
}

}  // namespace fw
