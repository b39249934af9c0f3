/*
 * Shows a splash picture over the main frame until five seconds pass or a key or mouse button is
 * pressed. ShowSplashScreen creates the window, records it in g_current and makes it an event
 * filter on the application, so input for other windows passes through it first. Timer and input
 * both end in HideSplashScreen, which undoes all this, marks the splash finished in the
 * application and lets Qt delete the window.
 */
#include "shell/app/SplashWnd.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "shell/app/ShellStrings.h"
#include "shell/app/TeskApp.h"
#include "ui/Messages.h"
#include "ui/Text.h"

namespace {
// Looked at only when a splash is about to be shown; clearing it later does not take down one
// already up.
bool g_enabled = true;
// The one live splash, or null. HideSplashScreen and the destructor both clear it, so it does not
// outlast the window.
CSplashWnd* g_current = nullptr;
}  // namespace

void CSplashWnd::EnableSplashScreen(bool enable) {
    g_enabled = enable;
}
bool CSplashWnd::IsEnabled() {
    return g_enabled;
}
CSplashWnd* CSplashWnd::Current() {
    return g_current;
}

// Needs a running QApplication, as a QPixmap can't be made without one. paintEvent places its
// texts by fixed coordinates under the line drawn last, so size and layout must change together.
QPixmap CSplashWnd::Picture() {
    QPixmap pm(500, 300);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(250, 250, 252));
    sky.setColorAt(1, QColor(214, 224, 236));
    p.fillRect(pm.rect(), sky);
    // Two masts with a radio hop between them.
    p.setPen(QPen(QColor(70, 90, 120), 3));
    p.drawLine(60, 260, 80, 90);
    p.drawLine(100, 260, 80, 90);
    p.drawLine(150, 260, 165, 140);
    p.drawLine(180, 260, 165, 140);
    p.setBrush(QColor(70, 90, 120));
    p.drawEllipse(QPointF(80, 100), 8, 8);
    p.drawEllipse(QPointF(165, 148), 7, 7);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(210, 120, 30), 2, Qt::DashLine));
    QPainterPath hop(QPointF(90, 100));
    hop.quadTo(QPointF(125, 95), QPointF(157, 146));
    p.drawPath(hop);
    p.setPen(QPen(QColor(102, 102, 102), 1));
    p.drawLine(200, 180, 480, 180);
    return pm;
}

CSplashWnd::CSplashWnd(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_bitmap(Picture()),
      m_pMainFrame(parent) {
    // Closing must not delete the window; HideSplashScreen does that after it has undone the
    // filter and the pointer.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName("splash");
    resize(m_bitmap.size());
    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    QObject::connect(m_pTimer, &QTimer::timeout, this, [this] { HideSplashScreen(); });
}

// Repeats part of HideSplashScreen for the case that the parent frame is destroyed first and takes
// the splash with it. qApp may be null by then.
CSplashWnd::~CSplashWnd() {
    if (qApp) qApp->removeEventFilter(this);
    if (g_current == this) g_current = nullptr;
}

void CSplashWnd::ShowSplashScreen(QWidget* parentFrame) {
    if (!g_enabled || g_current) return;
    auto* w = new CSplashWnd(parentFrame);
    g_current = w;
    if (parentFrame) {
        const QRect r = parentFrame->geometry();
        // Centres the splash on the frame: for a frame of 1000 by 700 at 0,0 the centre is 499,349
        // and the corner lands at 249,199.
        w->move(r.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    w->show();
    w->m_pTimer->start(5000);
    qApp->installEventFilter(w);
    w->update();
}

// Returning true consumes the press that dismisses the splash, so it doesn't also act on the
// window beneath. With no splash up, everything passes.
bool CSplashWnd::PreTranslateAppMessage(QEvent* e) {
    if (!g_current || !e) return false;
    switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
            g_current->HideSplashScreen();
            return true;
        default:
            return false;
    }
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* e) {
    fw::acquirePostedMessages();
    // Offered only until the splash is gone; afterwards input reaches the windows as usual.
    if (CTeskApp* app = AfxGetTeskApp(); app && app->IsSplashFinished())
        return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress ||
        e->type() == QEvent::NonClientAreaMouseButtonPress)
        return PreTranslateAppMessage(e);
    return QWidget::eventFilter(watched, e);
}

// Works without an application object. The filter goes first so that no further input is caught
// while the window is taken down.
void CSplashWnd::HideSplashScreen() {
    if (qApp) qApp->removeEventFilter(this);
    m_pTimer->stop();
    hide();
    if (g_current == this) g_current = nullptr;
    if (CTeskApp* app = AfxGetTeskApp()) app->SetSplashFinished(true);
    if (m_pMainFrame) m_pMainFrame->update();
    // This may be running inside the window's own event filter or timer callback, so deletion has
    // to wait until control is back in the event loop.
    deleteLater();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, m_bitmap);
    QFont title("Arial");
    title.setPixelSize(18);
    title.setBold(true);
    QFont small("Arial");
    small.setPixelSize(10);
    small.setStyleStrategy(QFont::NoAntialias);
    p.setPen(QColor(0x66, 0x66, 0x66));
    p.setFont(title);
    // drawText takes the baseline, so the pixel size is added to the intended top: 190 + 18 puts
    // the title's baseline at 208.
    p.drawText(208, 190 + 18, fw::toQ(tesk::LoadStr(57344)));
    p.setFont(small);
    p.drawText(208, 215 + 10, fw::toQ("Version " + GetProgramVersionString()));
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.drawText(208, 250 + 10, fw::toQ(tesk::LoadStr(60448) + " " + tesk::LoadStr(60449)));
    p.drawText(208, 265 + 10, fw::toQ(tesk::LoadStr(60450)));
}
