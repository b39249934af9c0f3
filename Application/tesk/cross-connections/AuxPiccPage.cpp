/*
 * Lets the user join PI bits to AUX unit lines, drawn as a strip between two columns of end
 * buttons. Buttons and strip report focus, clicks and keys to the page, which passes them to
 * m_selection; that calls back into the cross-connection context to add or remove. The strip asks
 * for its connections through a source callback, which reads the context, or a cached copy while
 * the node is being worked on. Connections are read and backed up at the first activation. On OK
 * they are sent after the sheet's items, and on Cancel the backup is restored.
 */
#include "cross-connections/AuxPiccPage.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CfgItems/CfgList.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "cross-connections/AuxPagesCommon.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "ui/CfgCtrl.h"
#include "ui/Interaction.h"

using namespace auxpicc;
using tesk::cfgPageEnvironment;

namespace {
constexpr int kStripId = 361;
constexpr int kCaptionIds[3] = {1041, 1042, 1043};
// Indexed by end number: 0 to 7 are the PI bits, 8 to 19 the lines, four to each unit.
constexpr int kEndIds[kEnds] = {1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1051,
                                1052, 1053, 1054, 1055, 1056, 1057, 1058, 1059, 1060, 1061};
constexpr int kCmdRemoveConnection = 1001, kCmdToPiBit = 1002, kCmdToIoLine = 1010;

// Gives, for example, "3 - out" for attribute 2. Any other attribute reads as in, so the caller
// has to pass notRead for a missing value.
std::string LineText(int line, int attribute, bool notRead) {
    return std::to_string(line) + (notRead ? " - not read" : attribute == 2 ? " - out" : " - in");
}
}  // namespace

// ---- the strip

CAuxCrossConCtrl::CAuxCrossConCtrl(CAuxPICC& page, QWidget* parent) : QWidget(parent), m_page(page) {}

auxpicc::Strip& CAuxCrossConCtrl::Model() {
    return m_page.StripModel();
}

// Draws the frame, then each segment with a dot at both ends. Without a context only the frame is
// drawn.
void CAuxCrossConCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setClipRect(rect());
    const QPen normal(Qt::black, 2), highlight(QColor(255, 0, 0), 2);
    p.setPen(normal);
    p.drawRect(rect().adjusted(1, 1, -2, -2));
    if (!tesk::aux::CCContext()) return;
    p.setRenderHint(QPainter::Antialiasing);
    for (const Strip::Segment& s : Model().Segments(width())) {
        const QPen& pen = s.selected ? highlight : normal;
        // The dotted style goes on a copy of the pen, so that the end dots keep the solid outline.
        QPen line = pen;
        if (s.dotted) {
            line.setStyle(Qt::DotLine);
            line.setWidth(1);
        }
        p.setPen(line);
        p.drawLine(s.x1, s.y1, s.x2, s.y2);
        p.setPen(pen);
        p.setBrush(pen.color());
        p.drawEllipse(QPoint(s.x1, s.y1), 5, 5);
        p.drawEllipse(QPoint(s.x2, s.y2), 5, 5);
        p.setBrush(Qt::NoBrush);
    }
}

void CAuxCrossConCtrl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    // Uses the same width as paintEvent, so that the hit test matches the lines on screen.
    if (auto hit = Model().HitTest(at.x(), at.y(), width())) m_page.OnStripClick(hit->piEnd, hit->lineEnd);
}

// ---- end buttons

CPIBitOrAAuxLineButton::CPIBitOrAAuxLineButton(CAuxPICC& page, int end, const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_page(page), m_end(end) {
    // The mouse gives the focus itself, so that the page can tell a click from a focus move.
    setFocusPolicy(Qt::TabFocus);
}

void CPIBitOrAAuxLineButton::focusInEvent(QFocusEvent* e) {
    QPushButton::focusInEvent(e);
    // During a mouse press the page has already been told of the click; reporting the focus as
    // well would count one press twice.
    if (!m_clicking) m_page.OnEndFocus(m_end, false);
}

// Reports the click first, then takes the focus with m_clicking set so that focusInEvent keeps
// quiet. Since the focus policy is tab only, Qt does not move the focus on a click by itself.
void CPIBitOrAAuxLineButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        m_page.OnEndFocus(m_end, true);
        m_clicking = true;
        setFocus(Qt::MouseFocusReason);
        m_clicking = false;
    }
    QPushButton::mousePressEvent(e);
}

void CPIBitOrAAuxLineButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt's default handling passes a double click on as a press, so the end is reported as clicked
    // once more before the removal is requested.
    QPushButton::mouseDoubleClickEvent(e);
    m_page.OnRemoveRequest();
}

void CPIBitOrAAuxLineButton::keyPressEvent(QKeyEvent* e) {
    QPushButton::keyPressEvent(e);
    if (e->key() == Qt::Key_Delete) m_page.OnRemoveRequest();
}

void CPIBitOrAAuxLineButton::contextMenuEvent(QContextMenuEvent* e) {
    m_page.OnContextMenu(m_end, e->globalPos());
}

// ---- the page

CAuxPICC::CAuxPICC(unsigned, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CCfgPropertyPage(114, sheetRunner, sheetActor),
      m_selection(
          m_strip, [this](int e) { return Direction(e); },
          [this](int unit, int line, int bit) {
              return m_ctx ? m_ctx->AddPICrossConnection(m_strip.Slots()[static_cast<std::size_t>(unit)],
                                                         line, bit)
                           : QEL_E_FAIL;
          },
          [this](int unit, int line, int bit) {
              return m_ctx ? m_ctx->RemovePICrossConnections(m_strip.Slots()[static_cast<std::size_t>(unit)],
                                                             line, bit)
                           : QEL_E_FAIL;
          }) {
    setTitle("PI Bit Cross-connections");
    m_ctx = tesk::aux::CCContext();
    if (m_ctx) {
        std::vector<CQelEnumAuxFeItem> list;
        m_ctx->GetAuxUnits(list, 1);
        for (const auto& u : list) {
            // There are buttons for three units, so later ones are dropped.
            if (m_units.size() == 3) break;
            m_units.push_back({u.unit, u.peerPresent});
        }
    }
    for (std::size_t k = 0; k < m_units.size(); ++k)
        for (unsigned n = 1; n <= 4; ++n) {
            CQelFe* fe = m_units[k].fe;
            auto* item = dynamic_cast<CCfgList*>(fe->SeekCfgObject(1477, n + 2, CFG_NO_PARAM));
            if (!item) continue;
            // Registers the direction items with the page, as the lines' labels and bands depend
            // on them.
            RegisterItem(item, fe->GetFeNumber(), static_cast<int>(n + 2));
            m_directions[4 * k + n - 1] = item;
        }
    // The strip's source of connections for one PI bit, 1 to 8. Other bits, or a missing context,
    // give an empty list.
    m_strip.SetSource([this](int bit, const std::uint8_t* slotList) {
        std::vector<RawConnection> out;
        if (!m_ctx || bit < 1 || bit > 8) return out;
        auto& last = m_lastRead[static_cast<std::size_t>(bit)];
        // The progress window repaints the page while the worker sends: it draws the last reading.
        if (m_nodeWork) return last;
        // The slot list ends at a zero or after three entries, whichever comes first.
        int count = 0;
        while (count < 3 && slotList[count]) ++count;
        std::vector<CQelAuxPiCcItem> list;
        m_ctx->GetPICrossConnections(bit, list, slotList, count);
        for (const auto& i : list) out.push_back({i.GetSlot(), i.GetIoLineSbNr()});
        // Kept per bit for repaints that arrive while m_nodeWork is set.
        last = out;
        return out;
    });

    setMinimumSize(580, 370);
    auto* piTitle = new QLabel(QStringLiteral("PI bits"), this);
    piTitle->setGeometry(20, 8, 60, 20);
    for (int e = 0; e < 8; ++e) {
        auto* b = new CPIBitOrAAuxLineButton(*this, e, QString::number(e + 1), this);
        b->setGeometry(20, 40 + 34 * e, 50, 26);
        m_buttons[static_cast<std::size_t>(e)] = b;
        addControl(kEndIds[e], b);
    }
    m_ctrl = new CAuxCrossConCtrl(*this, this);
    // The top of this geometry is the origin that LayOutBands subtracts. Strip and buttons are
    // placed in page coordinates, so moving either needs no change there.
    m_ctrl->setGeometry(80, 30, 220, 290);
    addControl(kStripId, m_ctrl);
    for (int k = 0; k < 3; ++k) {
        const int top = 36 + 98 * k;
        for (int n = 1; n <= 4; ++n) {
            const int e = LineEnd(k, n);
            auto* b = new CPIBitOrAAuxLineButton(*this, e, QString::number(n), this);
            b->setGeometry(310, top + 22 * (n - 1), 70, 20);
            m_buttons[static_cast<std::size_t>(e)] = b;
            addControl(kEndIds[e], b);
        }
        auto* caption = new QLabel(QStringLiteral("Aux plug-in %1").arg(k + 1), this);
        caption->setGeometry(390, top, 180, 40);
        caption->setWordWrap(true);
        m_captions[static_cast<std::size_t>(k)] = caption;
        addControl(kCaptionIds[k], caption);
    }
    m_notRead = new QLabel(this);
    m_notRead->setGeometry(20, 322, 550, 44);
    m_notRead->setWordWrap(true);
    m_notRead->hide();
}

// Returns -1 for an end that is a PI bit and for a line without a usable direction, so callers
// need not tell the two apart.
int CAuxPICC::Direction(int lineEnd) const {
    if (!IsLineEnd(lineEnd)) return -1;
    CCfgList* item = m_directions[static_cast<std::size_t>(lineEnd - 8)];
    // A direction the node never gave is none: the line counts as one without a direction item.
    return item && !CfgItemNotRead(item) ? item->GetFenkAttr() : -1;
}

// Tells the strip where each button lies, in the strip's own coordinates. The first PI bit button
// spans 40 to 65 on the page and the strip starts at 30, so its band is 10 to 35.
void CAuxPICC::LayOutBands() {
    const int origin = m_ctrl->geometry().top();
    for (int e = 0; e < 8; ++e) {
        const QRect r = m_buttons[static_cast<std::size_t>(e)]->geometry();
        m_strip.SetPIBitBand(e, r.top() - origin, r.bottom() - origin);
    }
    for (std::size_t k = 0; k < m_units.size(); ++k) {
        BYTE slot = 0;
        m_units[k].fe->GetFeSlotByte(slot);
        for (int n = 1; n <= 4; ++n) {
            const int e = LineEnd(static_cast<int>(k), n);
            const QRect r = m_buttons[static_cast<std::size_t>(e)]->geometry();
            // The flag is false only for a line whose direction is known to be 1 (in). A line with
            // no known direction gets true, like an output.
            m_strip.SetLineBand(e, slot, r.top() - origin, r.bottom() - origin, Direction(e) != 1);
        }
    }
}

// Runs once, at the first activation. Off line, or without a link, nothing is fetched and the
// context's present content is used.
void CAuxPICC::ReadConnections() {
    if (!tesk::aux::Ne() || !m_ctx) return;
    if (cfgPageEnvironment().ConnectionState() == 2) {
        if (COvraCore* link = cfgPageEnvironment().Link())
            RunOnNode(m_ctx->GetReadPICrossConnectionsActor(link), 232, false);
    }
    // Taken after the read, so that Cancel returns to what the node gave and not to what was held
    // before.
    m_ctx->BackUpPICrossConnectionHeap();
    if (!m_ctx->PiNotRead()) return;
    m_notRead->setText(QString::fromStdString(
        cfgPageEnvironment().ConnectionState() == 2
            ? "Not read: the node did not give its PI-bit connections. Those shown, if any, are changes not yet "
              "sent, and OK sends only them."
            : "Not read: the node did not give its PI-bit connections when the file was saved, so the file holds "
              "none, its send leaves the node's as they are, and none can be changed here."));
    m_notRead->show();
}

void CAuxPICC::RunOnNode(CQelProgressActor* actor, int captionId, bool send) {
    // Set for the whole run, so that the strip draws from m_lastRead and does not go into the
    // context while it is being read or sent.
    m_nodeWork = true;
    // Cancel ends a wait on a silent node, a send's too: each connection is marked once the node took
    // it, so those not sent stay unsent.
    const long r = tesk::aux::RunActor(actor, captionId, true, send, &GetPageActor(), this);
    m_nodeWork = false;
    if (send) tesk::aux::TellCancelledSend(r, actor, &GetPageActor(), "the PI bit cross-connections", this);
}

// Hides the buttons and captions of units that are not there, then lets RefreshLines fill in the
// rest.
void CAuxPICC::SetUpLines() {
    for (int k = 0; k < 3; ++k) {
        const bool present = k < UnitCount();
        for (int n = 1; n <= 4; ++n) {
            auto* b = m_buttons[static_cast<std::size_t>(LineEnd(k, n))];
            b->setEnabled(present);
            b->setVisible(present);
        }
        QWidget* caption = m_captions[static_cast<std::size_t>(k)];
        caption->setEnabled(present);
        caption->setVisible(present);
        if (present) {
            const Unit& u = m_units[static_cast<std::size_t>(k)];
            setItemText(kCaptionIds[k], tesk::aux::UnitCaption(u.fe, u.isProtected));
        }
    }
    RefreshLines();
}

// Needed at each activation, because the I/O line page of the same sheet can change a direction.
// Labels, bands and drawing all follow from it.
void CAuxPICC::RefreshLines() {
    for (int k = 0; k < UnitCount(); ++k)
        for (int n = 1; n <= 4; ++n) {
            const int e = LineEnd(k, n);
            m_buttons[static_cast<std::size_t>(e)]->setText(QString::fromStdString(
                LineText(n, Direction(e), CfgItemNotRead(m_directions[static_cast<std::size_t>(e - 8)]))));
        }
    LayOutBands();
    m_ctrl->update();
}

bool CAuxPICC::onSetActive() {
    // Without a node the page refuses to become active.
    if (!CCfgPropertyPage::onSetActive() || !tesk::aux::Ne()) return false;
    if (m_first) {
        ReadConnections();
        SetUpLines();
        m_first = false;
    } else {
        RefreshLines();
    }
    return true;
}

// Silent on success. The not-in-file result has its own text from the context; other errors name
// the action that failed.
void CAuxPICC::Report(long result, const char* what) {
    if (result >= 0) return;
    fw::interaction().message(result == QEL_E_AUX_NOT_IN_FILE ? CQelAuxCCContext::NotInFileText(true)
                                                              : std::string("The connection could not be ") + what + ".",
                              fw::kOk | fw::kIconExclamation, 0, this);
}

void CAuxPICC::OnEndFocus(int end, bool click) {
    // Moving to an end can itself make a connection. The count before and after tells whether it
    // did, so a mere focus move does not mark the page as modified.
    const std::size_t before = m_strip.Connections().size();
    const long r = m_selection.OnFocus(end, click);
    if (m_strip.Connections().size() != before) setModified(true);
    Report(r, "made");
    m_ctrl->update();
}

void CAuxPICC::OnToPIBit(int bit) {
    if (!m_selection.CanToPIBit(bit)) return;
    Report(m_selection.ToPIBit(bit), "made");
    setModified(true);
    m_ctrl->update();
}

// Unit and line both count from 1 here, as the context menu passes them.
void CAuxPICC::OnToIoLine(int unit, int line) {
    if (!m_selection.CanToIoLine(unit, line)) return;
    Report(m_selection.ToIoLine(unit, line), "made");
    setModified(true);
    m_ctrl->update();
}

void CAuxPICC::OnRemoveConnection() {
    if (!m_selection.CanRemove()) return;
    Report(m_selection.RemoveSelected(), "removed");
    setModified(true);
    m_ctrl->update();
}

// The way in for Delete and double click, which ask first. The menu's remove command calls
// OnRemoveConnection directly, without the question.
void CAuxPICC::OnRemoveRequest() {
    if (!m_selection.CanRemove()) return;
    if (fw::interaction().message("Are you sure you want to delete the selected connection?",
                                  fw::kYesNo | fw::kIconExclamation, 61458, this) == fw::IdYes)
        OnRemoveConnection();
}

void CAuxPICC::OnStripClick(int piEnd, int lineEnd) {
    // The selection names the end that should get the focus. A visible button takes it and reports
    // back through focusInEvent; an end without a visible button is reported directly.
    m_selection.OnStripClick(piEnd, lineEnd, [this](int e) {
        if (auto* b = Button(e); b && b->isVisible())
            b->setFocus(Qt::OtherFocusReason);
        else
            OnEndFocus(e, false);
    });
    m_ctrl->update();
}

// Makes the clicked end the anchor before the menu is built, because the entries and their enabled
// state depend on the anchor.
void CAuxPICC::OnContextMenu(int end, const QPoint& globalPos) {
    if (end >= 0 && end != m_selection.Anchor()) {
        if (auto* b = Button(end)) {
            // A button that already has the focus gets no new focus event from setFocus, so the
            // page is told directly.
            if (b->hasFocus())
                OnEndFocus(end, false);
            else
                b->setFocus(Qt::OtherFocusReason);
        }
    }
    const int anchor = m_selection.Anchor();
    // With no anchor there is nothing to connect or remove, so no menu opens.
    if (anchor < 0) return;
    QMenu holder(this);
    QMenu* add = holder.addMenu(QStringLiteral("&Add Connection"));
    if (IsLineEnd(anchor)) {
        for (int bit = 1; bit <= 8; ++bit) {
            QAction* a = add->addAction(QStringLiteral("To PI bit%1").arg(bit));
            a->setData(kCmdToPiBit + bit - 1);
            a->setEnabled(m_selection.CanToPIBit(bit));
        }
    } else {
        for (int k = 1; k <= UnitCount(); ++k)
            for (int n = 1; n <= 4; ++n) {
                const std::string title = tesk::aux::UnitTitle(m_units[static_cast<std::size_t>(k - 1)].fe);
                QAction* a =
                    add->addAction(QStringLiteral("To %1/O%2").arg(QString::fromStdString(title)).arg(n));
                a->setData(kCmdToIoLine + 4 * (k - 1) + n - 1);
                a->setEnabled(m_selection.CanToIoLine(k, n));
            }
    }
    QAction* remove = holder.addAction(QStringLiteral("&Remove Connection"));
    remove->setData(kCmdRemoveConnection);
    remove->setEnabled(m_selection.CanRemove());
    const int cmd = fw::interaction().trackPopup(holder, globalPos);
    if (cmd == kCmdRemoveConnection)
        OnRemoveConnection();
    else if (cmd >= kCmdToPiBit && cmd < kCmdToPiBit + 8)
        OnToPIBit(cmd - kCmdToPiBit + 1);
    else if (cmd >= kCmdToIoLine && cmd < kCmdToIoLine + 12)
        OnToIoLine((cmd - kCmdToIoLine) / 4 + 1, (cmd - kCmdToIoLine) % 4 + 1);
}

void CAuxPICC::onOK() {
    // The connections go after the sheet's items: the node joins a PI bit only to a line it has as an
    // output, and a line made an output in this OK is one only once its direction was written.
    m_sendAfterSheet = cfgPageEnvironment().ConnectionState() == 2 && tesk::aux::Ne() && m_ctx;
    CCfgPropertyPage::onOK();
}

void CAuxPICC::OnSheetSent(bool) {
    // Reads and clears the flag in one step, so one OK leads to at most one send of the
    // connections.
    if (!std::exchange(m_sendAfterSheet, false)) return;
    // Items the node refused do not hold the connections back: a connection the node cannot take is
    // refused with its reason and stays unsent.
    if (COvraCore* link = cfgPageEnvironment().Link(); link && m_ctx)
        RunOnNode(m_ctx->GetSendPICrossConnectionsActor(link), 237, true);
}

void CAuxPICC::OnSheetSendStopped(bool declined) {
    if (!std::exchange(m_sendAfterSheet, false)) return;
    // The user's No sends nothing: the connections go back as the items do.
    if (declined) {
        // Returns to the backup made after the first read, the same one that Cancel uses.
        if (m_ctx) m_ctx->RestorePICrossConnectionHeap();
        return;
    }
    // A Cancel of the settings' send stops the connections too; those changed stay unsent.
    std::vector<std::string> unsent;
    if (m_ctx) m_ctx->UnsentNames(unsent);
    // The message appears only if the context lists the PI-bit connections as unsent. The text
    // compared must match the context's name for them exactly.
    if (std::find(unsent.begin(), unsent.end(), "PI-bit cross-connections") != unsent.end())
        fw::interaction().message("Sending was cancelled: the PI bit cross-connections you changed were not sent "
                                  "and stay unsent.",
                                  fw::kOk | fw::kIconInformation, 0, this);
}

void CAuxPICC::onCancel() {
    // Connections were changed in the context as the user made them, so they have to be put back
    // before the page closes.
    if (m_ctx) m_ctx->RestorePICrossConnectionHeap();
    CCfgPropertyPage::onCancel();
    if (QWidget* main = cfgPageEnvironment().MainWindow()) main->update();
}
