// Off-screen drawing surface: collects a paint routine's drawing and copies it to the target in one step.
#pragma once
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <algorithm>

class CMemDC {
public:
    // rect: the area in the target's coordinates; empty takes the target's clip box grown by one unit to
    // the left and top. A printer target is drawn on directly.
    explicit CMemDC(QPainter& target, QRect rect = QRect());
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    QPainter& painter() { return m_bOffScreen ? m_mem : m_target; }
    bool IsOffScreen() const { return m_bOffScreen; }
    QRect GetRect() const { return m_rect; }

private:
    QPainter& m_target;
    QRect m_rect;
    bool m_bOffScreen;
    QPixmap m_bitmap;
    QPainter m_mem;
};
