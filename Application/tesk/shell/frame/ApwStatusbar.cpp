/*
 * Shows the main window's four status panes and places them by hand instead of leaving that to
 * QStatusBar. Setters store their value first and touch a widget only when it exists and its pane
 * is visible, so state may be set before Create. Layout turns that state into widths, positions
 * and texts; it does nothing until Create has run, and its first run also makes the progress bar.
 * Resizes, layout requests and changes of pane visibility or order all lead back to Layout.
 */
#include "shell/frame/ApwStatusbar.h"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QProgressBar>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <set>

#include "shell/app/ShellStrings.h"
#include "ui/Text.h"

class CApwStatusbar::IconPane : public QWidget {
public:
    explicit IconPane(CApwStatusbar* bar) : QWidget(bar), m_bar(bar) {}

protected:
    // Asks the bar for its icon index at each paint, so a new index needs no more than an
    // update(). With a pane of 18 by 20 the picture lands at (1, 2).
    void paintEvent(QPaintEvent*) override {
        const QPixmap pm = IconPixmap(m_bar->GetConnectionIcon());
        if (pm.isNull() || width() <= 16) return;
        QPainter p(this);
        p.drawPixmap((width() - pm.width()) / 2, (height() - pm.height()) / 2, pm);
    }

private:
    CApwStatusbar* m_bar;
};

CApwStatusbar::CApwStatusbar() : m_strConnectionText(tesk::LoadStr(63449)) {
    setSizeGripEnabled(false);
    m_pText = new QLabel(this);
    m_pConnText = new QLabel(this);
    m_pIcon = new IconPane(this);
    for (QLabel* l : {m_pText, m_pConnText}) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pText->setText(fw::toQ(tesk::LoadStr(57345)));
    // Menu and toolbar tips go to the message pane; it falls back to its idle text.
    QObject::connect(this, &QStatusBar::messageChanged, m_pText, [this](const QString& m) {
        m_pText->setText(m.isEmpty() ? fw::toQ(tesk::LoadStr(57345)) : m);
    });
}

CApwStatusbar::~CApwStatusbar() = default;

bool CApwStatusbar::Create(QMainWindow* parent) {
    if (!parent) return false;
    // The main window takes ownership of the bar here, so the caller must not delete it
    // afterwards.
    parent->setStatusBar(this);
    // At least 20 pixels for the panes themselves, plus the two pixels of border above and below them
    // (Layout): so the icon pane, 6 pixels less than the bar, is wide enough for its 16-pixel icon.
    setMinimumHeight(20 + 2 * 2);
    // Must be set before the call below, since Layout returns at once without it.
    m_bCreated = true;
    Layout();
    return true;
}

QPixmap CApwStatusbar::IconPixmap(int index) {
    // An index outside 0 to 3 gives a null pixmap, which the icon pane leaves blank; the bar
    // starts that way, with index 4.
    if (index < 0 || index > 3) return {};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 3) {
        // A page with a folded corner: a node file.
        p.setPen(QColor(60, 60, 60));
        p.setBrush(Qt::white);
        const QPointF page[] = {{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}};
        p.drawPolygon(page, 5);
        p.drawLine(QPointF(10, 1), QPointF(10, 4));
        p.drawLine(QPointF(10, 4), QPointF(13, 4));
        for (int y = 7; y <= 12; y += 2) p.drawLine(5, y, 11, y);
    } else {
        // A lamp: green when the node answers, amber when it stops answering, red when the link is lost.
        p.setPen(QColor(40, 40, 40));
        p.setBrush(index == 0 ? QColor(0, 176, 0) : (index == 2 ? QColor(232, 160, 0) : QColor(208, 0, 0)));
        p.drawEllipse(QRectF(2, 2, 12, 12));
        if (index == 1) {
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(5, 5, 11, 11);
            p.drawLine(11, 5, 5, 11);
        }
    }
    return pm;
}

// Writes into the connection text pane, not the message pane. The connection text itself stays
// stored, and the next Layout puts it back.
void CApwStatusbar::SetStatusText(std::int32_t code, const std::string& text) {
    m_nStatusCode = code;
    m_strStatusText = "    " + text;
    if (m_bCreated && m_visible[ConnectionTextPane]) m_pConnText->setText(fw::toQ(m_strStatusText));
}

std::int32_t CApwStatusbar::SetConnectionIcon(std::int32_t index) {
    const std::int32_t old = m_nConnectionIcon;
    m_nConnectionIcon = index;
    if (m_bCreated && m_visible[ConnectionIconPane]) m_pIcon->update();
    return old;
}

void CApwStatusbar::SetConnectionText(const std::string& text) {
    m_strConnectionText = text;
    if (m_bCreated && m_visible[ConnectionTextPane]) m_pConnText->setText(fw::toQ(text));
}

// Returns the position before the step, or 0 while there is no progress bar. With range 0 to 100
// and step 10, 90 goes to 100 and stays there, while 95 gives 105 and wraps to 5.
int CApwStatusbar::StepIt() {
    const int old = m_pProgress ? m_pProgress->value() : 0;
    if (m_pProgress) {
        int v = m_pProgress->value() + m_nStep;
        // Like the native control, stepping past the end wraps to the start.
        if (v > m_pProgress->maximum()) v = m_pProgress->minimum() + (v - m_pProgress->maximum());
        m_pProgress->setValue(v);
    }
    return old;
}

int CApwStatusbar::SetStep(int step) {
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

// Stops at the ends of the range where StepIt wraps: 95 plus 10 gives 100.
int CApwStatusbar::OffsetPos(int delta) {
    const int old = m_pProgress ? m_pProgress->value() : 0;
    if (m_pProgress)
        m_pProgress->setValue(std::clamp(old + delta, m_pProgress->minimum(), m_pProgress->maximum()));
    return old;
}

int CApwStatusbar::SetPos(int pos) {
    const int old = m_pProgress ? m_pProgress->value() : 0;
    // QProgressBar ignores a value outside its range, so such a position leaves the old one
    // standing.
    if (m_pProgress) m_pProgress->setValue(pos);
    return old;
}

void CApwStatusbar::SetRange(std::int16_t lower, std::int16_t upper) {
    // Qt resets the bar when its current value falls outside the new range.
    if (m_pProgress) m_pProgress->setRange(lower, upper);
}

int CApwStatusbar::ShowPane(int kind, bool visible) {
    if (kind < 1 || kind > 4) return 3;
    const bool old = m_visible[kind];
    if (old != visible) {
        m_visible[kind] = visible;
        Layout();
    }
    return old ? 1 : 0;
}

// Both checks run before anything is stored, so a refused order leaves the old one in force. Four
// distinct kinds from 1 to 4 name each pane once, which Layout relies on when it indexes by them.
// {1, 2, 2, 5} returns 1, because the range is checked first.
int CApwStatusbar::SetPaneOrder(const std::array<unsigned, 4>& order) {
    std::set<unsigned> seen;
    for (unsigned k : order)
        if (k < 1 || k > 4) return 1;
    for (unsigned k : order)
        if (!seen.insert(k).second) return 2;
    m_order = order;
    Layout();
    return 0;
}

// Returns the state asked for, not the previous one as ShowPane does.
bool CApwStatusbar::ShowStatusBar(bool show) {
    if (show) {
        if (!m_bShown) {
            setVisible(true);
            m_bShown = true;
        }
        return true;
    }
    if (m_bShown) {
        setVisible(false);
        m_bShown = false;
    }
    return false;
}

// Reads the labels themselves, so a text from SetStatusText comes back with its four leading
// spaces. The progress pane has no text and gives an empty string.
std::string CApwStatusbar::GetPaneText(int kind) const {
    switch (kind) {
        case TextPane:
            return fw::fromQ(m_pText->text());
        case ConnectionTextPane:
            return fw::fromQ(m_pConnText->text());
        case ConnectionIconPane:
            return tesk::LoadStr(63450);
        default:
            return {};
    }
}

int CApwStatusbar::GetPaneWidth(int kind) const {
    return kind >= 1 && kind <= 4 ? m_widths[kind] : 0;
}

std::vector<unsigned> CApwStatusbar::GetIndicators() const {
    return m_indicators;
}

void CApwStatusbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
}

void CApwStatusbar::resizeEvent(QResizeEvent* e) {
    QStatusBar::resizeEvent(e);
    if (m_bCreated) Layout();
}

bool CApwStatusbar::event(QEvent* e) {
    // The base class handles the request first, then our panes are fitted around the added
    // widgets.
    const bool r = QStatusBar::event(e);
    if (e->type() == QEvent::LayoutRequest && m_bCreated) Layout();
    return r;
}

int CApwStatusbar::ReservedWidth() const {
    int reserved = 0;
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == m_pText || w == m_pProgress || w == m_pConnText || w == static_cast<QWidget*>(m_pIcon)) continue;
        // isVisibleTo also counts a widget that is unseen merely because the bar itself is hidden,
        // so the room is right once the bar shows.
        if (qobject_cast<QSizeGrip*>(w) || !w->isVisibleTo(this)) continue;
        reserved += w->sizeHint().width() + 6;
    }
    return reserved;
}

void CApwStatusbar::Layout() {
    if (!m_bCreated) return;
    const int W = std::max(0, width() - ReservedWidth()), H = height();
    static constexpr unsigned kIds[5] = {0, 0, kIdProgress, kIdConnectionText, kIdConnectionIcon};
    m_indicators.clear();
    // Lists the visible panes' ids in display order; the message pane's id is 0.
    for (unsigned k : m_order)
        if (m_visible[k]) m_indicators.push_back(kIds[k]);

    // With W 800, H 24 and the default panes, the connection text gets 400, the icon 18 and the
    // message 800 - 400 - 18 - 50 = 332. Showing progress takes 200 of that, leaving 132. The
    // message pane never drops below 50, and when it is hidden the connection text takes the rest,
    // here 732.
    const int progress = m_visible[ProgressPane] ? W / 4 : 0;
    int connText = m_visible[ConnectionTextPane] ? W / 2 : 0;
    const int icon = m_visible[ConnectionIconPane] ? H - 6 : 0;
    int text = 0;
    if (m_visible[TextPane])
        text = std::max(50, W - progress - connText - icon - 50);
    else if (m_visible[ConnectionTextPane])
        connText = W - progress - icon - 50;
    m_widths = {0, text, progress, connText, icon};

    // Made even while its pane is hidden, because the loop below handles hidden panes through
    // their widgets too.
    if (!m_pProgress) {
        m_pProgress = new QProgressBar(this);
        m_pProgress->setObjectName("100");
        m_pProgress->setTextVisible(false);
    }
    QWidget* panes[5] = {nullptr, m_pText, m_pProgress, m_pConnText, m_pIcon};
    int x = 2;
    for (unsigned k : m_order) {
        QWidget* w = panes[k];
        if (!m_visible[k]) {
            w->setGeometry(QRect());
            w->hide();
            continue;
        }
        w->setGeometry(x, 2, m_widths[k], std::max(0, H - 4));
        w->show();
        x += m_widths[k] + 2;
    }
    m_pConnText->setText(fw::toQ(m_strConnectionText));
    m_pIcon->update();
}
