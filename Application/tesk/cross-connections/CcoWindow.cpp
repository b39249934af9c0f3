/*
 * Lets the user view and edit the cross-connections of a node, bank by bank, as a drawn matrix or
 * as a list. OpenCcoSession loads the core before the view is built; after that the view, both
 * displays and the dialogs work on that one shared CCCOCore, which also holds the current bank and
 * the view mode. Commands from the side bar, the popup menu and the keys end in the tab control,
 * which passes them to the display in use. After an edit, Changed() travels from the display to
 * the view and on to the frame, which renews its buttons. Edits stay in the core until they are
 * sent or stored, and the view's destructor resets the core, so pending changes must be settled
 * before the view goes.
 */
#include "cross-connections/CcoWindow.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "NodeModel/Qel.h"
#include "NodeModel/QelFile.h"
#include "cross-connections/BankManagementDlg.h"
#include "cross-connections/CcoInstall.h"
#include "cross-connections/core/CcoCore.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/files/ExportDialog.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/NodePagePrint.h"
#include "shell/frame/ScrollToFit.h"
#include "shell/progress/Prgs.h"
#include "ui/Help.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"
#include "ui/Text.h"

namespace {

// The popup menu and the side bar just raise these ids; what they do and when they are enabled is
// bound once, in the CCcoView constructor. A new command needs its binding there before a button
// or menu item can use it.
constexpr int kCmdAdd = 6106, kCmdRemove = 6107, kCmdRename = 6108, kCmdGraphic = 6109, kCmdDelete = 32099;
constexpr int kCmdUndo = 57643, kCmdBanks = 32200, kCmdSend = 32092;
// The same role carries two kinds of value: in the add dialog an index into m_entries, in the
// connection list the packed start point, or -1 for a row that is a message.
constexpr int kPointRole = Qt::UserRole + 1;
const char* const kConfirmDelete = "Are you sure you want to delete the selected connection?";

// The order of the tests is the precedence: reserved wins over not available, and not available
// wins over selected. A reserved cell that is also selected therefore stays teal.
QColor cellColour(int state, BYTE selected, bool reserved) {
    if (reserved) return QColor(0, 128, 128);
    if (state == 1) return QColor(211, 211, 211);
    if (selected) return QColor(Qt::red);
    return QColor(Qt::white);
}

std::vector<fw::MenuItem> popupItems() {
    using fw::MenuItem;
    return {MenuItem::command(kCmdAdd, "&Add Connection..."), MenuItem::command(kCmdRemove, "&Remove Connection"),
            MenuItem::command(kCmdRename, "Rename &Connection..."), MenuItem::separator(),
            MenuItem::command(kCmdGraphic, "&Graphic View")};
}

bool confirmed(const std::string& text, QWidget* parent) {
    return fw::interaction().message(text, fw::kYesNo | fw::kIconExclamation, 0, parent) == fw::IdYes;
}

// Sends the core's model under the progress window; the node result.
// A send the user cancelled says so (with the bank the node runs) and ends as CCO_E_CANCELLED, which
// the callers do not report again as a failure.
long RunCcoSend(CCCOCore& core, QWidget* parent) {
    CPrgs prgs(false, parent);
    prgs.GetDialog().setWindowTitle(QStringLiteral("Sending cross-connection data."));
    CCcoProgressActor actor(&core);
    // Mode 0 makes the actor send; OpenCcoSession uses mode 1 for reading.
    actor.SetMode(0);
    prgs.SetActor(&actor);
    const long r = prgs.Send();
    // Two codes can mean that the user stopped the send. Both are folded into CCO_E_CANCELLED, so
    // that callers have one value to test before they report a failure.
    if (r != RESULT_CANCELLED && r != CCO_E_CANCELLED) return r;
    fw::interaction().message(CcoSendCancelledText(core), fw::kOk | fw::kIconInformation, 0, parent);
    return CCO_E_CANCELLED;
}

// True when the model held unnamed banks and the user had them dropped.
bool OfferUnnamedBankCleanup(CCCOCore& core, QWidget* parent) {
    const std::string question = CcoUnnamedBankQuestion(core);
    // The order matters: an empty question means there is nothing to drop and the user is not
    // asked, and nothing is dropped before a Yes. The result is also false when dropping fails, so
    // callers renew or send only after a real change.
    return !question.empty() && confirmed(question, parent) && core.DropUnnamedBanks() >= 0;
}

}  // namespace

// ---- add dialog ------------------------------------------------------------------------------

CCCOAddccDlg::CCCOAddccDlg(CCCOCore& core, int reserved3, int reserved2, QWidget* parent)
    : fw::Dialog(kDialogId, parent), m_core(core), m_reserved3(reserved3), m_reserved2(reserved2) {
    setWindowTitle(QStringLiteral("Add Cross-connection"));
    auto* name = new QLineEdit(this);
    auto* number = new QLineEdit(this);
    auto* list1 = new QListWidget(this);
    auto* list2 = new QListWidget(this);
    // Registering the widgets under their ids is what lets exchange() and List() find them later.
    addControl(kName, name);
    addControl(kNumber, number);
    addControl(kPoint1, list1);
    addControl(kPoint2, list2);
    auto* layout = new QVBoxLayout(this);
    // Labels with buddies take their '&' as the access key.
    auto labelFor = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        return l;
    };
    auto* top = new QHBoxLayout;
    top->addWidget(labelFor("&Connection name:", name));
    top->addWidget(name);
    top->addWidget(labelFor("&Number of connections:", number));
    top->addWidget(number);
    layout->addLayout(top);
    auto* lists = new QHBoxLayout;
    for (auto [label, list] : {std::pair{"Connection point &1:", list1}, std::pair{"Connection point &2:", list2}}) {
        auto* col = new QVBoxLayout;
        col->addWidget(labelFor(label, list));
        col->addWidget(list);
        lists->addLayout(col);
    }
    layout->addLayout(lists);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(addButton(fw::IdOk, "OK", true));
    buttons->addWidget(addButton(kApply, "&Apply"));
    buttons->addWidget(addButton(fw::IdCancel, "Cancel"));
    buttons->addWidget(addButton(kHelp, "&Help"));
    layout->addLayout(buttons);
    // Apply leaves the dialog open for further connections. The result can be ignored because
    // ApplyConnection shows its own error messages.
    onCommand(kApply, [this] { ApplyConnection(); });
    onCommand(kHelp, [this] { onHelp(); });
    resize(560, 360);
}

QListWidget* CCCOAddccDlg::List(int id) const {
    return control<QListWidget>(id);
}

// The lists and the automatic name are set ahead of the base initialisation, so they are in place
// when that runs.
bool CCCOAddccDlg::onInitDialog() {
    FillPointLists();
    m_name = kCcoAutomaticName;
    return fw::Dialog::onInitDialog();
}

void CCCOAddccDlg::exchange(fw::DataExchange& dx) {
    dx.text(kName, m_name, static_cast<int>(kCcoNameLength));
    // The range 1 to 16 matches the 16 channels that the graphic view draws for a port.
    dx.number(kNumber, m_number, 1, 16);
}

// Both lists offer the same free points, and their items hold indexes into m_entries. A new
// m_entries makes the old indexes meaningless, so the two lists must be refilled together with it,
// as happens after each successful add.
void CCCOAddccDlg::FillPointLists() {
    m_entries = CcoFreePoints(m_core, m_reserved3, m_reserved2);
    for (int id : {kPoint1, kPoint2}) {
        QListWidget* list = List(id);
        list->clear();
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            auto* item = new QListWidgetItem(fw::toQ(m_entries[i].text), list);
            item->setData(kPointRole, static_cast<int>(i));
        }
    }
}

bool CCCOAddccDlg::ApplyConnection() {
    // Brings the typed name and number into m_name and m_number; when that is refused, nothing has
    // been changed yet.
    if (!updateData(true)) return false;
    QListWidget* l1 = List(kPoint1);
    QListWidget* l2 = List(kPoint2);
    auto refuse = [this](const std::string& text) {
        fw::interaction().message(text, fw::kIconError, 0, this);
        return false;
    };
    // A Qt list can have a current row that is not selected, for instance after clearSelection(),
    // so both are tested. The row test comes first because currentItem() is null without a current
    // row.
    if (l1->currentRow() < 0 || !l1->currentItem()->isSelected()) {
        l2->clearSelection();
        return refuse("You have not selected the first connection point.");
    }
    if (l2->currentRow() < 0 || !l2->currentItem()->isSelected()) {
        l1->clearSelection();
        return refuse("You have not selected the second connection point.");
    }
    // Both references point into m_entries, which FillPointLists replaces below, so they must not
    // be used after that call.
    const CcoPointEntry& a = m_entries[static_cast<std::size_t>(l1->currentItem()->data(kPointRole).toInt())];
    const CcoPointEntry& b = m_entries[static_cast<std::size_t>(l2->currentItem()->data(kPointRole).toInt())];
    // An empty string means success; otherwise the text is shown as it stands and the dialog stays
    // open with its lists untouched.
    const std::string error = CcoAddRun(m_core, a.point, b.point, m_number, m_name);
    if (!error.empty()) return refuse(error);
    // Stays set when the user applies a connection and then leaves with Cancel. AddConnection asks
    // for this flag and not for the dialog result.
    m_added = true;
    FillPointLists();
    return true;
}

void CCCOAddccDlg::onOK() {
    // OK is Apply followed by closing: after a refusal the dialog stays open with the user's
    // input.
    if (ApplyConnection()) endDialog(fw::IdOk);
}

void CCCOAddccDlg::onHelp() {
    fw::showHelp(tesk::help::kAddCrossConnection);
}

// ---- rename dialog ---------------------------------------------------------------------------

CCCOEditConName::CCCOEditConName(CCCOCore& core, QWidget* parent) : fw::Dialog(kDialogId, parent), m_core(core) {
    setWindowTitle(QStringLiteral("Edit Connection Name"));
    auto* edit = new QLineEdit(this);
    addControl(kPoint1, new QLabel(this));
    addControl(kPoint2, new QLabel(this));
    addControl(kName, edit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(control(kPoint1));
    layout->addWidget(control(kPoint2));
    layout->addWidget(edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(addButton(fw::IdOk, "OK", true));
    buttons->addWidget(addButton(fw::IdCancel, "Cancel"));
    layout->addLayout(buttons);
}

// To be called after construction and before the dialog runs, since the constructor leaves both
// labels empty. The casts hold because the constructor registers a QLabel under each of the two
// ids.
void CCCOEditConName::SetConnection(const CCCUIConnection& c) {
    static_cast<QLabel*>(control(kPoint1))
        ->setText(fw::toQ("End point 1: " + CcoEndPointText(m_core, c.start, CcoTextStyle::Rename)));
    static_cast<QLabel*>(control(kPoint2))
        ->setText(fw::toQ("End point 2: " + CcoEndPointText(m_core, c.end, CcoTextStyle::Rename)));
    m_name = c.name;
    // Copies m_name into the edit field, so that the user starts from the present name.
    updateData(false);
}

void CCCOEditConName::exchange(fw::DataExchange& dx) {
    // No length is given here, unlike in the add dialog; onOK tests the length itself and explains
    // the refusal.
    dx.text(kName, m_name);
}

void CCCOEditConName::onOK() {
    // Trimming comes before the tests, so a name made of blanks is refused as empty and outer
    // blanks do not count towards the length. Callers get the trimmed name from GetName().
    const std::string name = CcoTrim(itemText(kName));
    if (name.empty()) {
        fw::interaction().message("Connection name can not be empty.", fw::kIconError, 0, this);
        return;
    }
    // The 32 in the message is fixed text and has to be changed along with kCcoNameLength.
    if (name.size() > kCcoNameLength) {
        fw::interaction().message("Connection name is too long! (Max length 32 characters)", fw::kIconError, 0, this);
        return;
    }
    m_name = name;
    endDialog(fw::IdOk);
}

// ---- graphic view ----------------------------------------------------------------------------

CCCOCtrl::CCCOCtrl(CCcoView& view, CCCOCore& core, QWidget* parent)
    : QWidget(parent), m_view(view), m_core(core), m_machine(core) {
    setObjectName("ccoGraphic");
    // Lets the widget take the keyboard focus by Tab or click; without the focus it would not
    // receive the Insert and Delete keys.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
}

// Places the cells round the white connection area, which starts at (kX0 + 135, kY0 + 48) and
// measures 240 by 220: port 0 below, 1 left, 2 above, 3 right. Cells touch its edge, for example
// port 1 ends at 110 + 25 = 135. Along the bottom, channel 15 starts at 143 + 14 * 15 = 353 and
// ends at 367, inside the right edge at 375. Painting and hit testing share these numbers.
QRect CCCOCtrl::CellRect(int port, int channel) {
    switch (port) {
        case 0:
            return QRect(kX0 + 143 + 14 * channel, kY0 + 268, 14, 25);
        case 1:
            return QRect(kX0 + 110, kY0 + 54 + 13 * channel, 25, 13);
        case 2:
            return QRect(kX0 + 143 + 14 * channel, kY0 + 23, 14, 25);
        default:
            return QRect(kX0 + 375, kY0 + 54 + 13 * channel, 25, 13);
    }
}

// Neighbouring cells do not overlap, so the first hit is the sole one. Zero stands for no cell and
// the mouse handlers rely on that, so CcoCellId must not yield 0 for a real cell.
int CCCOCtrl::CellAt(QPoint p) const {
    for (int port = 0; port < 4; ++port)
        for (int c = 0; c < 16; ++c)
            if (CellRect(port, c).contains(p)) return CcoCellId(port, c);
    return 0;
}

// Draws everything anew from the core and the selection machine and keeps no picture of its own,
// so update() is enough after a change. The order is part of the result: the area is filled first,
// and the connection lines and notices are drawn over it.
void CCCOCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont small = font();
    small.setPointSize(7);
    p.setFont(small);
    const QRect area(kX0 + 135, kY0 + 48, 240, 220);
    p.fillRect(area, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(area.adjusted(0, 0, -1, -1));
    CCC2MChannel channels[16];
    for (int port = 0; port < 4; ++port) {
        m_core.GetPortChannels(port, channels);
        for (int c = 0; c < 16; ++c) {
            const QRect r = CellRect(port, c);
            const CCC2MChannel& ch = channels[c];
            const bool reserved = m_machine.IsReserved(port, c);
            // A stored connection may name a channel the hardware lacks: it stays "not available".
            const bool present = ch.GetState() != 1 && ch.GetKind() != 0;
            // A channel that is not present is passed as state 1, which makes it grey even if it
            // is marked selected; a reserved one is teal in either case.
            p.fillRect(r, cellColour(present ? ch.GetState() : 1, ch.GetSelected(), reserved));
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            if (present) p.drawText(r, Qt::AlignCenter, QString::number(ch.GetNumber()));
        }
    }
    // Port labels.
    auto label = [&](const QRect& r, const std::string& text, bool white) {
        p.fillRect(r, white ? QColor(Qt::white) : palette().button().color());
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawText(r, Qt::AlignCenter, fw::toQ(text));
    };
    // Starts at 0 so that a query that sets nothing leaves the port shown as having no hardware.
    unsigned type0 = 0;
    m_core.GetPortType(0, type0);
    if (type0 == 0) {
        label(QRect(kX0 + 195, kY0 + 320, 120, 16), "No hardware support", false);
    } else {
        label(QRect(kX0 + 195, kY0 + 320, 120, 16), "2M Interface", true);
        // Bit 8 gives one label for the whole port; otherwise bits 0 to 2 each give a label of
        // their own. A label is 56 wide, which is four cells of 14. With type0 = 5, bits 0 and 2
        // are set, so P1 is drawn at 143 and P3 at 143 + 112 = 255.
        if (type0 & 8) {
            label(QRect(kX0 + 195, kY0 + 293, 120, 16), "16x2M", true);
        } else {
            const char* names[] = {"4x2M P1", "4x2M P2", "4x2M P3"};
            for (int i = 0; i < 3; ++i)
                if (type0 & (1u << i)) label(QRect(kX0 + 143 + 56 * i, kY0 + 293, 56, 16), names[i], true);
        }
    }
    // Indexed by port - 1, in the order left, top, right, to stand beside the cells that CellRect
    // gives for ports 1 to 3.
    const QRect busLabels[] = {QRect(kX0 - 20, kY0 + 143, 120, 16), QRect(kX0 + 195, kY0 - 5, 120, 16),
                               QRect(kX0 + 410, kY0 + 143, 120, 16)};
    for (int port = 1; port <= 3; ++port) {
        unsigned type = 0;
        m_core.GetPortType(port, type);
        std::string text;
        m_core.GetPortName(port, text, 0);
        bool white = false;
        // A port of type 0 gets its bare name on the button colour; the usage is asked for and
        // added just for the other types.
        if (type != 0) {
            int first = 0, second = 0;
            m_core.GetPortUsage(port, first, second);
            white = first == 1;
            text += white ? " (In use)" : " (Not in use)";
        }
        label(busLabels[port - 1], text, white);
    }
    const unsigned mode = m_core.GetOperatingMode();
    // In these two modes port 3 gets two more labels, directly above and below its own: the three
    // stand at 127, 143 and 159, each 16 high. The lower one reports the second usage value, while
    // the label drawn in the loop above reports the first.
    if (mode == 1 || mode == 2) {
        label(QRect(kX0 + 410, kY0 + 127, 120, 16), "Protected ", true);
        int first = 0, second = 0;
        m_core.GetPortUsage(3, first, second);
        std::string name;
        m_core.GetPortName(3, name, 2);
        label(QRect(kX0 + 410, kY0 + 159, 120, 16), name + (second == 1 ? " (In use)" : " (Not in use)"), second == 1);
    }
    // Legend.
    const std::pair<QColor, const char*> legend[] = {{Qt::white, "Free"},
                                                     {Qt::red, "Selected"},
                                                     {QColor(0, 128, 128), "Reserved (SIO)"},
                                                     {QColor(211, 211, 211), "Not available"}};
    // The legend repeats the colours of cellColour, so a colour changed in one place must be
    // changed in the other.
    for (int i = 0; i < 4; ++i) {
        const QRect box(10, 300 + 17 * i, 12, 12);
        p.fillRect(box, legend[i].first);
        p.setPen(Qt::black);
        p.drawRect(box);
        p.drawText(QPoint(28, 310 + 17 * i), QString::fromUtf8(legend[i].second));
    }
    // Connections: black, the selected one red over them.
    std::vector<CCCUIConnection> list;
    m_core.GetUIConnections(list);
    // Route points are relative to the white area, hence the offsets. Starting at 1 joins each
    // point to the one before it, and a route with fewer than two points draws nothing.
    auto draw = [&](const CCCUIConnection& c, const QColor& colour) {
        const auto route = CcoRoute(c.start, c.end);
        p.setPen(QPen(colour, 1));
        for (std::size_t i = 1; i < route.size(); ++i)
            p.drawLine(area.left() + route[i - 1].x, area.top() + route[i - 1].y, area.left() + route[i].x,
                       area.top() + route[i].y);
    };
    for (const auto& c : list) draw(c, Qt::black);
    if (m_machine.HasSelection()) draw(m_machine.Working(), Qt::red);
    // An empty matrix would read as a bank without connections.
    BYTE current = 0;
    m_core.GetCurrentBankId(current);
    if (const CCCBank* bank = m_core.FenkModel().FindBank(current); bank && bank->IsNotRead()) {
        p.setPen(Qt::black);
        p.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                   fw::toQ("Not read: " + bank->NotReadReason()));
    } else if (const std::string none = CcoNoBanksText(m_core); !none.empty()) {
        p.setPen(Qt::black);
        p.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, fw::toQ(none));
    }
}

// The common end of the actions in this display: it repaints, shows the machine's status text and
// lets the view tell the frame to renew its buttons. An action that skipped it would leave the
// side bar showing the old state.
void CCCOCtrl::Changed() {
    update();
    m_view.SetStatusText(m_machine.StatusText());
    m_view.Changed();
}

void CCCOCtrl::mousePressEvent(QMouseEvent* e) {
    setFocus();
    if (e->button() != Qt::LeftButton) return;
    if (const int id = CellAt(e->pos())) {
        // Press and release are passed on separately. Qt sends the release to the widget that took
        // the press, so dragging from one cell to another arrives as OnCellDown with the first id
        // and OnCellUp with the second.
        m_machine.OnCellDown(id);
        Changed();
    }
}

void CCCOCtrl::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (const int id = CellAt(e->pos())) {
        m_machine.OnCellUp(id);
        Changed();
    }
}

void CCCOCtrl::contextMenuEvent(QContextMenuEvent* e) {
    m_view.PopupMenu(e->globalPos(), true);
}

void CCCOCtrl::keyReleaseEvent(QKeyEvent* e) {
    QWidget::keyReleaseEvent(e);
    // Both keys go through the tab control, so they meet the same test for a bank that was not
    // read as the menu and side bar commands do.
    if (e->key() == Qt::Key_Insert) m_view.TabCtrl().AddConnection();
    if (e->key() == Qt::Key_Delete) m_view.TabCtrl().RemoveConnection();
}

void CCCOCtrl::RemoveSelected() {
    // The question is handed over as a callback, so the machine decides whether and when it is put
    // to the user.
    m_machine.RemoveSelected([this] { return confirmed(kConfirmDelete, this); });
    Changed();
}

void CCCOCtrl::RenameSelected() {
    if (!m_machine.HasSelection()) return;
    CCCOEditConName dlg(m_core, this);
    dlg.SetConnection(m_machine.Working());
    // When m_runRename is set it takes the place of the modal dialog, and its result counts as OK
    // or Cancel.
    const bool ok = m_view.m_runRename ? m_view.m_runRename(dlg) : dlg.doModal() == fw::IdOk;
    if (ok) m_machine.RenameSelected(dlg.GetName());
    Changed();
}

void CCCOCtrl::UndoRemove() {
    const std::string error = m_machine.UndoRemove();
    // An empty text means that the undo worked. The display is renewed in both cases.
    if (!error.empty()) fw::interaction().message(error, fw::kIconError, 0, this);
    Changed();
}

void CCCOCtrl::ClearSelection() {
    m_machine.ClearSelection();
    Changed();
}

// ---- list ------------------------------------------------------------------------------------

CCCOListCtrl::CCCOListCtrl(CCcoView& view, CCCOCore& core, QWidget* parent)
    : QTreeWidget(parent), m_view(view), m_core(core) {
    setObjectName("ccoList");
    setRootIsDecorated(false);
    // Several rows can be selected at once, which is why removing and renaming in this class work
    // through a set of rows.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Start point"), QStringLiteral("End point")});
    header()->setSectionsClickable(false);
    for (int i = 0; i < 3; ++i) setColumnWidth(i, 200);
    QObject::connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { m_view.Changed(); });
}

// Rebuilds the rows from the current bank. This deletes the existing items, so pointers to them
// must not be kept across the call, and the selection is lost with them.
void CCCOListCtrl::FillRows() {
    setUpdatesEnabled(false);
    clear();
    // A bank the node did not give whole: its rows are not all it holds, and no row is no empty bank.
    BYTE current = 0;
    m_core.GetCurrentBankId(current);
    const CCCBank* bank = m_core.FenkModel().FindBank(current);
    const bool notRead = bank && bank->IsNotRead();
    if (notRead) {
        auto* item = new QTreeWidgetItem(this);
        item->setText(0, fw::toQ("Not read: " + bank->NotReadReason()));
        // The value -1 marks a row that is a message and no connection; removing and renaming skip
        // negative values.
        item->setData(0, kPointRole, -1);
        // The reason is longer than a name: the row takes the list's whole width.
        item->setFirstColumnSpanned(true);
    }
    std::vector<CCCUIConnection> list;
    m_core.GetUIConnections(list);
    for (const auto& c : list) {
        auto* item = new QTreeWidgetItem(this);
        item->setText(0, fw::toQ(c.name));
        item->setText(1, fw::toQ(CcoEndPointText(m_core, c.start, CcoTextStyle::List)));
        item->setText(2, fw::toQ(CcoEndPointText(m_core, c.end, CcoTextStyle::List)));
        // The start point is packed into one number and serves as the row's key. Port 2, channel 5
        // gives 2 * 65536 + 5 = 131077; dividing by 65536 gives back 2, and the remainder is 5.
        item->setData(0, kPointRole, c.start.GetPort() * 65536 + c.start.GetChannel());
    }
    // Covers a bank that was read and holds nothing. If the core has a text about missing banks,
    // it replaces the usual words and takes the full width.
    if (list.empty() && !notRead) {
        auto* item = new QTreeWidgetItem(this);
        const std::string none = CcoNoBanksText(m_core);
        item->setText(0, none.empty() ? QStringLiteral("No Connections") : fw::toQ(none));
        item->setFirstColumnSpanned(!none.empty());
        item->setData(0, kPointRole, -1);
    }
    setUpdatesEnabled(true);
    viewport()->update();
}

bool CCCOListCtrl::HasSelection() const {
    return !selectedItems().isEmpty();
}

void CCCOListCtrl::RemoveSelected() {
    // The earlier undo is given up before the question is asked, so it is gone even if the user
    // then answers No.
    m_undo.Clear();
    std::vector<CCP> starts;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        const int data = item->data(0, kPointRole).toInt();
        if (!item->isSelected() || data < 0) continue;
        CCP p;
        p.SetPort(data / 65536);
        p.SetChannel(data % 65536);
        starts.push_back(p);
    }
    // The start points go to the undo object in one call, so the rows removed together form one
    // undo step.
    if (!starts.empty() && confirmed(kConfirmDelete, this)) m_undo.Remove(m_core, starts);
    FillRows();
    m_view.Changed();
}

void CCCOListCtrl::UndoRemove() {
    const std::string error = m_undo.Undo(m_core);
    if (!error.empty()) fw::interaction().message(error, fw::kIconError, 0, this);
    FillRows();
    m_view.Changed();
}

void CCCOListCtrl::RenameSelected() {
    // Rows are refilled after the loop, because FillRows deletes the very items being walked here.
    for (QTreeWidgetItem* item : selectedItems()) {
        const int data = item->data(0, kPointRole).toInt();
        if (data < 0) continue;
        CCCUIConnection c;
        // The connection is fetched anew from the core by its start point; a row whose connection
        // is no longer found is skipped.
        if (m_core.FindConnectionAt(data / 65536, data % 65536, c) < 0) continue;
        CCCOEditConName dlg(m_core, this);
        dlg.SetConnection(c);
        const bool ok = m_view.m_runRename ? m_view.m_runRename(dlg) : dlg.doModal() == fw::IdOk;
        // Cancel skips this one connection, and the dialog still opens for the remaining selected
        // rows.
        if (!ok) continue;
        c.name = dlg.GetName();
        m_core.RenameConnection(c);
    }
    FillRows();
    m_view.Changed();
}

void CCCOListCtrl::contextMenuEvent(QContextMenuEvent* e) {
    m_view.PopupMenu(e->globalPos(), false);
}

void CCCOListCtrl::keyReleaseEvent(QKeyEvent* e) {
    QTreeWidget::keyReleaseEvent(e);
    if (e->key() == Qt::Key_Return) m_view.TabCtrl().Tabs()->setFocus();
    if (e->key() == Qt::Key_Insert) {
        CCCOAddccDlg dlg(m_core, m_view.ReservedPort3(), m_view.ReservedPort2(), this);
        if (m_view.m_runAdd)
            m_view.m_runAdd(dlg);
        else
            dlg.doModal();
        FillRows();
    }
    // RemoveSelected makes no test for a bank that was not read, so this direct path has to make
    // it, as RemoveConnection does for the commands.
    if (e->key() == Qt::Key_Delete && !m_view.RefuseIfNotRead()) RemoveSelected();
}

// ---- bank tabs -------------------------------------------------------------------------------

CCCOTabCtrl::CCCOTabCtrl(CCcoView& view, CCCOCore& core, QWidget* parent)
    : QWidget(parent), m_view(view), m_core(core), m_tabs(new QTabBar(this)),
      m_graphic(new CCCOCtrl(view, core, this)), m_list(new CCCOListCtrl(view, core, this)) {
    setObjectName("ccoTabs");
    m_tabs->setGeometry(0, 0, 625, 26);
    m_tabs->setExpanding(false);
    // Both displays take the same rectangle, and ShowMode keeps one of them hidden.
    m_graphic->setGeometry(5, 28, 610, 380);
    m_list->setGeometry(5, 28, 610, 380);
    m_list->hide();
    // Qt raises this signal for changes made by code as well, so code that rebuilds or selects
    // tabs blocks it.
    QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) { OnSelChange(i); });
}

// Mode 1 shows the list, other values the graphic. The graphic's selection is dropped on the way
// to the list, and the rows are built at that moment because a hidden list is not kept up to date.
// The core stores the mode, and the command handlers read it there to choose the display.
void CCCOTabCtrl::ShowMode(int mode) {
    if (mode == 1) {
        m_graphic->hide();
        m_graphic->Machine().ClearSelection();
        m_list->show();
        m_list->FillRows();
    } else {
        m_list->hide();
        m_graphic->show();
        m_graphic->update();
    }
    m_core.SetViewMode(mode);
}

void CCCOTabCtrl::OnSelChange(int index) {
    // Qt reports -1 when no tab is left.
    if (index < 0) return;
    // The bank must be switched before the displays are renewed, since both read the connections
    // of the core's current bank. The tab data holds the bank id, which need not equal the tab's
    // position.
    m_core.SetCurrentBank(static_cast<BYTE>(m_tabs->tabData(index).toInt()));
    if (m_view.SyncViewMode() == 0)
        m_graphic->ClearSelection();
    else
        m_list->FillRows();
    m_view.Changed();
}

void CCCOTabCtrl::AddConnection() {
    if (m_view.RefuseIfNotRead()) return;
    CCCOAddccDlg dlg(m_core, m_view.ReservedPort3(), m_view.ReservedPort2(), this);
    if (m_view.m_runAdd)
        m_view.m_runAdd(dlg);
    else
        dlg.doModal();
    // An added connection may occupy points that a removed one held, so the undo is withdrawn in
    // both displays, however the dialog was closed.
    if (dlg.WasAdded()) {
        m_graphic->Machine().SetUndoAvailable(false);
        m_list->SetUndoAvailable(false);
    }
    Redraw();
}

void CCCOTabCtrl::RemoveConnection() {
    if (m_view.RefuseIfNotRead()) return;
    if (m_view.SyncViewMode() == 0)
        m_graphic->RemoveSelected();
    else
        m_list->RemoveSelected();
}

void CCCOTabCtrl::RenameConnection() {
    if (m_view.RefuseIfNotRead()) return;
    if (m_view.SyncViewMode() == 0)
        m_graphic->RenameSelected();
    else
        m_list->RenameSelected();
}

// The two displays keep separate undo data, the graphic in its machine and the list in m_undo.
// Undo therefore takes back the last removal made in the display now shown.
void CCCOTabCtrl::Undo() {
    if (m_view.SyncViewMode() == 0)
        m_graphic->UndoRemove();
    else
        m_list->UndoRemove();
}

bool CCCOTabCtrl::HasSelection() const {
    return m_core.GetViewMode() == 0 ? m_graphic->Machine().HasSelection() : m_list->HasSelection();
}

bool CCCOTabCtrl::CanUndo() const {
    return m_core.GetViewMode() == 0 ? m_graphic->Machine().CanUndo() : m_list->CanUndo();
}

void CCCOTabCtrl::RefreshAll() {
    if (m_core.GetViewMode() == 1) m_list->FillRows();
    m_graphic->update();
}

// Goes further than RefreshAll: through Changed() it also renews the status text and the frame's
// buttons, so it is the one to use after an edit.
void CCCOTabCtrl::Redraw() {
    if (m_core.GetViewMode() == 1) m_list->FillRows();
    m_graphic->Changed();
}

// ---- view ------------------------------------------------------------------------------------

CCcoView::CCcoView(CTeskApp& app, CCCOCore& core, QWidget* parent)
    : QWidget(parent), m_app(app), m_core(core), m_tab(new CCCOTabCtrl(*this, core, this)),
      m_port(new fw::MessagePort(this)) {
    setObjectName("ccoView");
    // F1 anywhere in the window opens what its Help opens.
    fw::addHelpKey(*this, [this] { return runCommand(kCmdHelp); });
    setFixedSize(625, 415);
    m_tab->setGeometry(0, 0, 625, 415);
    // Refresh messages from the core arrive through this port, so the handler must be in place
    // before the core is given the port's target.
    m_port->on(tesk::msgRefreshCcoUiHandler,
               [this](std::uintptr_t w, std::intptr_t) { return OnRefreshCcoUi(w); });
    if (m_core.GetSessionMode() == 0) m_core.SetViewWindow(m_port->target().get());
    // The reserved channels are read once, when the window opens. The graphic marks them, and the
    // add dialog gets the same values to leave out of its free points.
    m_reserved3 = CcoReservedChannels(app.GetModel(), 4);
    m_reserved2 = CcoReservedChannels(app.GetModel(), 5);
    m_tab->Graphic()->MarkReservedChannels(m_reserved3, m_reserved2);

    onCommand(kCmdAdd, [this] { m_tab->AddConnection(); });
    // The two ids share one handler and one enabling rule, so deleting behaves alike from either
    // source.
    for (int id : {kCmdRemove, kCmdDelete}) {
        onCommand(id, [this] { m_tab->RemoveConnection(); });
        onUpdate(id, [this](fw::CommandUi& ui) { ui.enable(m_tab->HasSelection()); });
    }
    onCommand(kCmdRename, [this] { m_tab->RenameConnection(); });
    onUpdate(kCmdRename, [this](fw::CommandUi& ui) { ui.enable(m_tab->HasSelection()); });
    onCommand(kCmdGraphic, [this] { OnGraphicView(); });
    onUpdate(kCmdGraphic, [this](fw::CommandUi& ui) { ui.setCheck(SyncViewMode() == 0 ? 1 : 0); });
    onCommand(kCmdUndo, [this] { m_tab->Undo(); });
    onUpdate(kCmdUndo, [this](fw::CommandUi& ui) { ui.enable(m_tab->CanUndo()); });
    onCommand(kCmdBanks, [this] { OnBanks(); });
    onCommand(kCmdSend, [this] { OnSend(); });
    onUpdate(kCmdSend, [this](fw::CommandUi& ui) {
        // Sending needs unsent changes and a connection state other than 1, the state in which
        // OpenCcoSession does not read from the node.
        ui.enable(m_app.GetConnectionState() != 1 && m_core.IsModified());
    });
    onUpdate(kCmdRefresh, [](fw::CommandUi& ui) { ui.enable(false); });
    onCommand(kCmdExport, [this] { OnExportFile(); });
    onUpdate(kCmdExport, [this](fw::CommandUi& ui) {
        // One connection in some bank is enough to enable the export; the bank on display does not
        // matter.
        std::vector<BYTE> ids;
        m_core.GetBankIds(ids);
        bool any = false;
        for (BYTE id : ids) {
            std::vector<CCCConnection> list;
            m_core.GetBankConnections(id, list);
            any = any || !list.empty();
        }
        ui.enable(any);
    });
    onCommand(kCmdPrint, [this] { fw::printWithDialog(*this, this); });
    onCommand(kCmdPreview, [this] {
        // The preview has a Qt parent, but the unique_ptr deletes it as soon as it closes, and Qt
        // then takes it off the parent's list.
        std::unique_ptr<QPrintPreviewDialog> preview(fw::makePrintPreview(*this, this));
        preview->exec();
    });
    onCommand(kCmdHelp, [this] {
        fw::showHelp(SyncViewMode() == 1 ? tesk::help::kCrossConnectionsList
                                         : tesk::help::kCrossConnectionsPicture);
    });

    // The tabs come first because filling them sets the core's current bank, which the displays
    // read. ShowMode(0) then replaces whatever view mode the core still holds.
    FillBankTabs();
    m_tab->ShowMode(0);
}

CCcoView::~CCcoView() {
    // The core outlives the view, so the window is detached first; a refresh raised by the reset
    // then finds no window in destruction.
    m_core.SetViewWindow(nullptr);
    m_core.Reset();
}

int CCcoView::SyncViewMode() {
    // Changes nothing: the mode lives in the core, where ShowMode puts it.
    return m_core.GetViewMode();
}

void CCcoView::FillBankTabs() {
    QTabBar* tabs = m_tab->Tabs();
    // Removing and adding tabs moves the current index. Unblocked, that would run OnSelChange in
    // the middle of the rebuild and switch banks.
    const QSignalBlocker block(tabs);
    while (tabs->count() > 0) tabs->removeTab(0);
    m_bankIds.clear();
    m_core.GetBankIds(m_bankIds);
    BYTE active = 0;
    m_core.GetActiveBankId(active);
    for (BYTE id : m_bankIds) {
        std::string name = CcoBankTitle(m_core, id);
        if (id == active) name += " (Active)";
        const int i = tabs->addTab(fw::toQ(name));
        tabs->setTabData(i, static_cast<int>(id));
    }
    // Ends on the active bank; a caller that wants to keep the bank on display uses
    // RebuildBankTabs.
    SelectBankTab(active);
}

// With the signal blocked OnSelChange does not run, so the core's bank is set here by hand. It is
// taken from the tab that is really current: for an unknown id the tab stays where it was and the
// core follows it. Without tabs the core is left alone.
void CCcoView::SelectBankTab(BYTE id) {
    QTabBar* tabs = m_tab->Tabs();
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabData(i).toInt() == id) {
            const QSignalBlocker block(tabs);
            tabs->setCurrentIndex(i);
        }
    if (tabs->currentIndex() >= 0) m_core.SetCurrentBank(static_cast<BYTE>(tabs->tabData(tabs->currentIndex()).toInt()));
}

void CCcoView::RebuildBankTabs() {
    BYTE current = 0;
    // Must be read before FillBankTabs, which moves the core to the active bank. Suppose bank 3
    // was on display and bank 1 is active: the tabs end on 3 again, or stay on 1 if bank 3 has
    // been deleted.
    m_core.GetCurrentBankId(current);
    FillBankTabs();
    SelectBankTab(current);
}

// True means that the user has been told the reason and the caller must stop; an empty text from
// the core means that the bank may be edited.
bool CCcoView::RefuseIfNotRead() {
    BYTE current = 0;
    m_core.GetCurrentBankId(current);
    const std::string text = CcoBankNotReadText(m_core, current);
    if (text.empty()) return false;
    fw::interaction().message(text, fw::kIconExclamation, 0, this);
    return true;
}

void CCcoView::OnGraphicView() {
    if (SyncViewMode() == 1) {
        m_tab->ShowMode(0);
    } else {
        m_tab->ShowMode(1);
        // The status line describes the graphic's selection, so it is emptied for the list.
        SetStatusText("");
    }
    Changed();
}

long CCcoView::SendToNode() {
    // Dropping banks changes the tabs, so they are rebuilt before the progress window opens. If
    // the user declines, the model is sent as it is.
    if (OfferUnnamedBankCleanup(m_core, this)) {
        RebuildBankTabs();
        m_tab->Redraw();
    }
    return RunCcoSend(m_core, this);
}

void CCcoView::OnSend() {
    if (!CapwFrameWnd::ConfirmSendIfMainWnd()) return;
    const long r = SendToNode();
    // A cancelled send has already been reported by RunCcoSend and is not reported again as a
    // failure.
    if (r < 0 && r != CCO_E_CANCELLED) fw::interaction().message(CcoSendFailedText(m_core), fw::kOk, 0, this);
    Changed();
}

void CCcoView::OnBanks() {
    CBankManagementDlg dlg(&m_core, this);
    // The dialog works on the core itself, so the tabs are rebuilt whichever way it is closed.
    dlg.doModal();
    RebuildBankTabs();
    m_tab->Redraw();
}

bool CCcoView::AskSaveChanges(bool ask) {
    // The decision is left to CcoAskSaveChanges; the hooks supply the question, the sending, the
    // failure message and the storing. The result goes back through the document, where true is
    // also the answer for having no view.
    CcoSaveHooks hooks;
    hooks.ask = [this](const std::string& q) {
        return fw::interaction().message(q, fw::kYesNoCancel | fw::kIconExclamation, 0, this);
    };
    hooks.send = [this] { return SendToNode(); };
    hooks.sendFailed = [this](const std::string&) {
        fw::interaction().message(CcoSendFailedText(m_core), fw::kIconError, 0, this);
    };
    hooks.store = [this] { return m_core.SaveToStorage(); };
    return CcoAskSaveChanges(m_core.IsModified(), ask, m_app.GetConnectionState(), hooks);
}

std::string CCcoView::ExportText(const std::string& extension) {
    std::vector<std::string> header;
    CQel* model = m_app.GetModel();
    // Without a model the text is empty, and Export treats that as nothing to write.
    if (!model) return {};
    std::string texts[10];
    model->GetHeaderData(QelPrintDefault, texts);
    header.assign(texts, texts + 10);
    CCcoPF lines;
    lines.Build(m_core);
    return CcoExportText(header, lines, extension);
}

bool CCcoView::Export(CQelFile& file, const std::string& extension) {
    const std::string text = ExportText(extension);
    // An empty text counts as success and leaves the file untouched; otherwise the result is that
    // of the write.
    return text.empty() || file.Write(text.data(), text.size());
}

void CCcoView::OnExportFile() {
    CFioExporter<CCcoView> exporter(this);
    CFioExportDialog dlg(&exporter, "Cross-connection view export", this, "Export");
    dlg.DoModal();
}

std::intptr_t CCcoView::OnRefreshCcoUi(std::uintptr_t wParam) {
    switch (CcoRefreshFor(wParam, SyncViewMode())) {
        case CcoRefresh::None:
            return 0;
        case CcoRefresh::Cells:
        case CcoRefresh::PortLabels:
            // Cells and port labels need the same step, because paintEvent draws the whole picture
            // anyway.
            m_tab->Graphic()->update();
            break;
        case CcoRefresh::All:
            m_tab->RefreshAll();
            break;
    }
    update();
    return 0;
}

void CCcoView::SetStatusText(const std::string& text) {
    // The frame sets the callback after the view has been built, so a text set before that is
    // dropped.
    if (m_onStatus) m_onStatus(text);
}

void CCcoView::PopupMenu(QPoint global, bool) {
    fw::CommandRoute route;
    route.add(this);
    const int id = fw::trackPopupMenu(popupItems(), route, global, this);
    if (id) {
        // The menu's commands go the way of the main window's.
        CapwFrameWnd* frame = m_app.GetMainFrame();
        // Without a main window, or when its route does not take the id, the view runs the command
        // itself, so the user's choice is not lost.
        if (!frame || !frame->Route().execute(id)) runCommand(id);
    }
}

void CCcoView::Changed() {
    if (m_onChanged) m_onChanged();
}

// Printing: 60 lines a page in twips, the node's header and footer.
bool CCcoView::onPreparePrinting(fw::PrintInfo& info) {
    // The lines are built once and kept for the whole job, so the page count and the printed pages
    // agree even if the model changes meanwhile. onEndPrinting drops them.
    m_print.Build(m_core);
    info.minPage = 1;
    info.setMaxPage(CcoPageCount(m_print.GetLineCount()));
    return true;
}

void CCcoView::onPrepareDC(fw::PrintDC& dc, fw::PrintInfo&) {
    dc.setMapMode(fw::MapMode::Twips);
    dc.setWindowOrg(0, 0);
    dc.setViewportOrg(0, 0);
}

void CCcoView::onPrint(fw::PrintDC& dc, fw::PrintInfo& info) {
    CQel* model = m_app.GetModel();
    if (!model) return;
    // The count is signed; the lower limit of 0 keeps a negative value from becoming a huge
    // unsigned one.
    tesk::PrintNodeLinePage(dc, info, *model, static_cast<std::size_t>(std::max(0, m_print.GetLineCount())),
                            [this](std::size_t i, tesk::PrintCells& cells) {
                                CFrmPFLine line;
                                // A negative result means there is no such line, and false reports
                                // that to the page printer.
                                if (m_print.GetLine(static_cast<int>(i), line) < 0) return false;
                                for (const auto& c : line.Cells()) cells.emplace_back(c.text, c.place);
                                return true;
                            },
                            kCcoLinesPerPage);
}

void CCcoView::onEndPrinting(fw::PrintDC&, fw::PrintInfo&) {
    m_print.DeleteLines();
}

// ---- document and frame ----------------------------------------------------------------------

bool CCcoDoc::SaveModified() {
    CCcoView* v = View();
    return !v || v->AskSaveChanges(true);
}

bool CCcoDoc::HasPendingChanges() {
    CCcoView* v = View();
    return v && v->Core().IsModified();
}

bool CCcoDoc::SendPendingChanges() {
    CCcoView* v = View();
    // Takes the same path as SaveModified, but with asking turned off.
    return !v || v->AskSaveChanges(false);
}

namespace {

// Fixed-size frame: the view, the side bar on its right and a two-pane status bar.
class CCcoChildWnd : public CapwChildFrame {
public:
    CCcoChildWnd() { setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint); }

    void SetView(QWidget* view) override {
        // Null when the widget is not a CCcoView; the callbacks and the side bar are written to
        // cope with that.
        auto* cco = dynamic_cast<CCcoView*>(view);
        auto* body = new QWidget;
        auto* outer = new QVBoxLayout(body);
        outer->setContentsMargins(0, 0, 0, 0);
        // The view and its bar keep their size; a client area lower than they need scrolls them, and the
        // status line below stays in view.
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(view);
        row->addWidget(SideBar(cco, content));
        outer->addWidget(new CScrollToFit(content, true, body), 1);
        auto* status = new QStatusBar(body);
        status->setSizeGripEnabled(false);
        auto* pane0 = new QLabel(body);
        pane0->setObjectName("ccoStatus0");
        status->addWidget(pane0, 1);
        status->addWidget(new QLabel(body));
        outer->addWidget(status);
        setWidget(body);
        // The callbacks are set once the status pane and the side bar exist, because both use
        // them. Changes made while the view was being built had no listener, so UpdateBar runs
        // once below.
        if (cco) {
            cco->m_onStatus = [pane0](const std::string& text) { pane0->setText(fw::toQ(text)); };
            cco->m_onChanged = [this] { UpdateBar(); };
        }
        UpdateBar();
        adjustSize();
        // Never larger than the whole window; smaller only where the client area is.
        setMaximumSize(sizeHint());
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Show && !m_bFitted) {
            // Only in the client area does the window have its title bar and border, and its side bar
            // its real size: the whole window's size is known now.
            m_bFitted = true;
            // The limit set in SetView is lifted before measuring, so that it plays no part in the
            // new size.
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            const QSize whole = sizeHint();
            setMaximumSize(whole);
            resize(whole);
        }
        return CapwChildFrame::event(e);
    }

private:
    bool m_bFitted = false;
    QWidget* SideBar(CCcoView* view, QWidget* parent) {
        m_view = view;
        auto* bar = new QWidget(parent);
        bar->setObjectName("ccoSideBar");
        auto* col = new QVBoxLayout(bar);
        auto* viewBox = new QGroupBox(QStringLiteral("View"), bar);
        auto* viewCol = new QVBoxLayout(viewBox);
        m_graphic = new QCheckBox(QStringLiteral("&Graphical"), viewBox);
        viewCol->addWidget(m_graphic);
        col->addWidget(viewBox);
        // Uses clicked and not toggled: UpdateBar sets the check mark by code, which raises
        // toggled, and would then run the command again.
        QObject::connect(m_graphic, &QCheckBox::clicked, bar, [this] { Run(kCmdGraphic); });
        auto* conBox = new QGroupBox(QStringLiteral("Connections"), bar);
        auto* conCol = new QVBoxLayout(conBox);
        // The access keys of the side bar differ from one another: G in the box above, A, M and N
        // here, B, S, C and H below. A new button needs a letter that is still free.
        const std::pair<int, const char*> inBox[] = {{kCmdAdd, "&Add..."}, {kCmdRemove, "Re&move"},
                                                     {kCmdRename, "Re&name"}};
        for (const auto& [id, text] : inBox) conCol->addWidget(Button(id, text, conBox));
        col->addWidget(conBox);
        const std::pair<int, const char*> below[] = {
            {kCmdBanks, "&Banks"}, {kCmdSend, "&Send"}, {kCmdClose, "&Close"}, {kCmdHelp, "&Help"}};
        for (const auto& [id, text] : below) col->addWidget(Button(id, text, bar));
        col->addStretch();
        // The bar is not a child of the view, so the view's own F1 handling does not cover it.
        fw::addHelpKey(*bar, [this] {
            Run(kCmdHelp);
            return true;
        });
        return bar;
    }

    QPushButton* Button(int id, const char* text, QWidget* parent) {
        auto* b = new QPushButton(QString::fromUtf8(text), parent);
        // Buttons entered here have their enabled state renewed by UpdateBar.
        m_buttons.push_back({id, b});
        QObject::connect(b, &QPushButton::clicked, b, [this, id] { Run(id); });
        return b;
    }

    void Run(int id) {
        if (id == kCmdClose) {
            // Returns straight after closing, so neither the view nor the buttons are touched once
            // the window may be going away.
            close();
            return;
        }
        if (m_view) m_view->runCommand(id);
        UpdateBar();
    }

    // Asks the view's update handlers for the state of each button, so the enabling rules stay in
    // the view alone. The main window's toolbars are renewed at the same time.
    void UpdateBar() {
        if (!m_view) return;
        for (const auto& [id, b] : m_buttons) {
            fw::CommandUi ui(id);
            m_view->runUpdate(ui);
            b->setEnabled(ui.enabled());
        }
        fw::CommandUi ui(kCmdGraphic);
        m_view->runUpdate(ui);
        // A command that sets no check mark counts as unchecked.
        m_graphic->setChecked(ui.check().value_or(0) == 1);
        if (CTeskApp* app = AfxGetTeskApp())
            if (CapwFrameWnd* frame = app->GetMainFrame()) frame->UpdateToolbars();
    }

    CCcoView* m_view = nullptr;
    QCheckBox* m_graphic = nullptr;
    std::vector<std::pair<int, QPushButton*>> m_buttons;
};

}  // namespace

namespace tesk {

// Prepares the core for a new window; false means that the window must not open. In state 1 the
// session begins without reading the node, in state 2 the node is read first, and in other states
// the window opens with nothing loaded here.
bool OpenCcoSession(CTeskApp& app, CCCOCore& core, QWidget* parent) {
    // BeginSession takes both by reference; nothing in this function clears goOn or reads
    // position.
    std::atomic<bool> goOn{true};
    std::atomic<int> position{0};
    const int state = app.GetConnectionState();
    if (state == 1) {
        fw::WaitCursor wait;
        if (core.BeginSession(0, goOn, position) < 0) return false;
        // A file saved while the node did not give some banks whole holds them marked so.
        if (const std::string notRead = CcoNotReadBanksText(core); !notRead.empty())
            fw::interaction().message(notRead, fw::kIconExclamation, 0, parent);
        return true;
    }
    if (state != 2) return true;
    if (core.SelectCommandUnit() < 0) {
        fw::interaction().message("Cross-connection window will be closed", fw::kIconError, 0, parent);
        return false;
    }
    // Repeats until the read succeeds, the user cancels it, or the user answers the question with
    // something other than Retry. Each try gets a new progress window and actor.
    for (;;) {
        CPrgs prgs(false, parent);
        prgs.GetDialog().setWindowTitle(QStringLiteral("Reading cross-connection data."));
        CCcoProgressActor actor(&core);
        actor.SetMode(1);
        prgs.SetActor(&actor);
        const long r = prgs.Send();
        if (r >= 0) break;
        if (r == CCO_E_CANCELLED) {
            core.Reset();
            return false;
        }
        if (fw::interaction().message(CcoReadFailedQuestion(core, r), fw::kRetryCancel | fw::kIconExclamation, 0,
                                      parent) != fw::IdRetry) {
            core.Reset();
            return false;
        }
        // What a failed read left in the core is dropped before the next try, which starts from
        // the reset state.
        core.Reset();
    }
    core.BeginSession(0, goOn, position);
    // Banks the node did not give whole are named with its reason before the window shows them.
    if (const std::string notRead = CcoNotReadBanksText(core); !notRead.empty())
        fw::interaction().message(notRead, fw::kIconExclamation, 0, parent);
    // A send cut off earlier may have left an unnamed scratch bank: with the user's consent the node
    // gets the model without it at once.
    if (OfferUnnamedBankCleanup(core, parent)) {
        // A failed or cancelled send is no obstacle to opening: the window then shows the model
        // without the dropped banks.
        const long r = RunCcoSend(core, parent);
        if (r < 0 && r != CCO_E_CANCELLED)
            fw::interaction().message(CcoSendFailedText(core), fw::kOk, 0, parent);
    }
    return true;
}

void installCrossConnectionWindow() {
    // The place in the array is the shell's number for this kind of window and must stay in step
    // with it.
    WindowClasses& kind = shellSeams().windows[16];
    kind.document = []() -> std::unique_ptr<CapwDocument> {
        CTeskApp* app = AfxGetTeskApp();
        CCCOCore* core = app ? CcoCoreOf(*app) : nullptr;
        // The session is opened while the document is made, because the view's constructor already
        // reads the banks from the core. A null document reports that there is no core or that the
        // session did not open.
        if (!core || !OpenCcoSession(*app, *core, app->GetMainFrame())) return nullptr;
        return std::make_unique<CCcoDoc>();
    };
    kind.frame = [] { return new CCcoChildWnd; };
    kind.view = [](CapwDocument&) -> QWidget* {
        CTeskApp* app = AfxGetTeskApp();
        CCCOCore* core = app ? CcoCoreOf(*app) : nullptr;
        if (!core) return nullptr;
        // Made without a parent; the frame's SetView puts it in a layout, and that gives it its Qt
        // owner.
        return new CCcoView(*app, *core);
    };
}

}  // namespace tesk
