/*
 * Redirects a paint routine into a pixmap filled with the target's background brush. The
 * destructor copies that pixmap back, so the object must be destroyed while the target painter is
 * still active. For a printer it only fills the background.
 */
#include "shell/frame/MemDC.h"

#include <QPaintDevice>

CMemDC::CMemDC(QPainter& target, QRect rect)
    : m_target(target), m_bOffScreen(target.device() && target.device()->devType() != QInternal::Printer) {
    m_rect = rect;
    if (m_rect.isEmpty()) {
        QRect clip = target.hasClipping()
                         ? target.clipBoundingRect().toAlignedRect()
                         : (target.device() ? QRect(0, 0, target.device()->width(), target.device()->height())
                                            : QRect());
        m_rect = clip.adjusted(-1, -1, 0, 0);
    }
    const QBrush background = target.background();
    if (m_bOffScreen) {
        m_bitmap = QPixmap(std::max(1, m_rect.width()), std::max(1, m_rect.height()));
        m_mem.begin(&m_bitmap);
        // Window and viewport map m_rect's corner to pixel (0, 0): with m_rect at (40, 30),
        // drawing at (45, 32) lands on pixel (5, 2).
        m_mem.setWindow(QRect(m_rect.topLeft(), m_bitmap.size()));
        m_mem.setViewport(QRect(QPoint(0, 0), m_bitmap.size()));
        m_mem.fillRect(m_rect, background);
    } else {
        m_target.fillRect(m_rect, background);
    }
}

CMemDC::~CMemDC() {
    if (!m_bOffScreen) return;
    m_mem.end();
    m_target.drawPixmap(m_rect.topLeft(), m_bitmap);
}
