/*
 * Shows the splash picture with the program's title, version and notice painted over it, and an OK
 * button beneath. The constructor takes all its sizes from the picture and the button, and
 * paintEvent draws the texts at fixed places on the picture, so a picture of another layout needs
 * new coordinates there.
 */
#include "shell/app/AboutDlg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "shell/app/ShellStrings.h"
#include "shell/app/SplashWnd.h"
#include "shell/app/TeskApp.h"
#include "ui/Text.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_bitmap(CSplashWnd::Picture()) {
    setWindowTitle("About Vantor Manager");
    setObjectName("about100");
    m_pOk = new QPushButton("OK", this);
    m_pOk->setObjectName("1");
    m_pOk->setDefault(true);
    QObject::connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    // The button must have its final size here, since the dialog's size and the button's place are
    // computed from it.
    m_pOk->adjustSize();

    // Picture on top; the button half its height below it, right-aligned with the same margin.
    const int w = m_bitmap.width(), h = m_bitmap.height();
    const int b = m_pOk->height(), bw = m_pOk->width();
    // With a button 24 high and a picture 300 high the dialog is 348 high; the button starts at
    // 312 and leaves 12 below and to its right.
    setFixedSize(w, h + 2 * b);
    m_pOk->move(w - bw - b / 2, h + b / 2);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->geometry();
        // Centred by the picture; the button row then extends the box downwards.
        move((r.width() - w) / 2, (r.height() - h) / 2);
    }
}

std::string CAboutDlg::VersionLine() {
    return "Version " + GetProgramVersionString() + " (" + GetProductVersionString() + ")";
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, m_bitmap);
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1));
    p.drawLine(0, m_bitmap.height(), m_bitmap.width(), m_bitmap.height());
    QFont title("Arial");
    title.setPixelSize(18);
    title.setBold(true);
    QFont small("Arial");
    small.setPixelSize(10);
    small.setStyleStrategy(QFont::NoAntialias);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(0x66, 0x66, 0x66));
    p.setFont(title);
    // drawText takes the baseline, so the pixel size is added to the wanted top: 190 + 18 here,
    // 215 + 10 for the small font.
    p.drawText(208, 190 + 18, fw::toQ(tesk::LoadStr(57344)));
    p.setFont(small);
    p.drawText(208, 215 + 10, fw::toQ(VersionLine()));
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.drawText(208, 250 + 10, fw::toQ(tesk::LoadStr(60448) + " " + tesk::LoadStr(60449)));
    p.drawText(208, 265 + 10, fw::toQ(tesk::LoadStr(60450)));
}
