/*
 * Runs the main window: it builds the menus, toolbars and status bar, opens one window per kind
 * and decides which commands are enabled. Commands travel along Route, from the active child
 * window to its document, this frame and the application, while the updates added in the
 * constructor grey what the connection state forbids. Each open window has a document and a view
 * slot by kind, filled by OpenKind and emptied by OnWindowClosed before the document goes. A 300
 * ms timer keeps the toolbar, the title's unsaved mark and the connection text current. LoadFrame
 * must succeed before anything uses the MDI area or the toolbar.
 */
#include "shell/frame/ApwFrameWnd.h"

#include "ui/Help.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QVariant>
#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "CfgItems/CfgDefinitions.h"
#include "NodeModel/NodeActors.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "ovra/OvraCore.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/ShellStrings.h"
#include "shell/app/SplashWnd.h"
#include "shell/app/TeskApp.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/frame/ApwDocTemplate.h"
#include "shell/frame/ReportLevelDlg.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"
#include "ui/RecentFiles.h"
#include "ui/Text.h"

namespace {

using fw::MenuItem;
MenuItem cmd(int id, const char* text) {
    return MenuItem::command(id, text);
}
MenuItem sep() {
    return MenuItem::separator();
}

// Window kinds opened by a plain menu command, with the title string of the window.
struct KindCommand {
    int id;
    int kind;
    unsigned title;
};
// Several commands may share a kind: 32102 and 32080 both open kind 4 under different titles. The
// title is used only when the window is made, so the second command merely brings the open window
// forward under its first title.
constexpr KindCommand kKindCommands[] = {
    {32075, 2, 2801},  {32084, 3, 2800},  {32102, 4, 102},   {32080, 4, 3132},
    {32115, 5, 5002},  {32126, 8, 5516},  {32127, 9, 5517},  {32128, 10, 5518},
    {32137, 11, 103},  {32123, 12, 8313}, {32125, 13, 8314}, {32124, 14, 8316},
    {32122, 15, 8315}, {32148, 16, 6300}, {32149, 16, 6300}, {36060, 17, 111},
};

// Slot order in which documents are asked for pending changes.
constexpr int kSlotOrder[] = {1, 2, 3, 4, 12, 13, 14, 15, 5, 6, 7, 8, 9, 10, 11, 16, 17};

// Button labels by command id. Their initials also make the fallback icon, so a changed label
// changes that icon too.
const std::map<int, std::string>& toolTexts() {
    static const std::map<int, std::string> t = {
        {32217, "New"},        {32218, "Open"},       {32153, "Save"},  {57607, "Print"},
        {57635, "Cut"},        {57634, "Copy"},       {57637, "Paste"}, {32199, "Connect Locally"},
        {32090, "Disconnect"}, {32091, "Refresh"},    {32092, "Send"},  {32148, "Cross-connections"},
        {32075, "Alarms"},     {32128, "Statistics"},
    };
    return t;
}
// What each toolbar button does (its tooltip and status-bar text) and its freedesktop icon name.
struct ToolLook {
    const char* icon;
    const char* description;
};
const std::map<int, ToolLook>& toolLooks() {
    static const std::map<int, ToolLook> t = {
        {32217, {"document-new", "Create a new node file"}},
        {32218, {"document-open", "Open a node file"}},
        {32153, {"document-save", "Save the node file"}},
        {57607, {"document-print", "Print the active window"}},
        {57635, {"edit-cut", "Cut the selection to the clipboard"}},
        {57634, {"edit-copy", "Copy the selection to the clipboard"}},
        {57637, {"edit-paste", "Paste the clipboard"}},
        {32199, {"network-wired", "Connect to the node on the serial port"}},
        {32090, {"network-offline", "Disconnect from the node"}},
        {32091, {"view-refresh", "Read the node's equipment again"}},
        {32092, {"mail-send", "Send the changes of the active window to the node"}},
        {32148, {"network-workgroup", "View the cross-connections"}},
        {32075, {"dialog-warning", "View the current alarms"}},
        {32128, {"x-office-spreadsheet", "View the performance statistics"}},
    };
    return t;
}

// Our own small icon for a button the desktop theme has none for: a tile with the button's initials.
QIcon fallbackIcon(const std::string& text, int id) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor kColours[] = {QColor(52, 101, 164), QColor(78, 154, 6), QColor(117, 80, 123),
                                      QColor(196, 160, 0),  QColor(204, 0, 0),  QColor(85, 87, 83)};
    // The id picks the colour, so a button keeps the same one on each start: 32217 % 6 is 3, the
    // fourth colour. The cast to unsigned keeps the index from going negative.
    p.setBrush(kColours[static_cast<unsigned>(id) % std::size(kColours)]);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    // At most two initials: "Connect Locally" gives CL in the 13 pixel font, "New" gives N in the
    // 17 pixel one. Empty parts are skipped because at(0) needs a word with at least one
    // character.
    QString initials;
    for (const QString& word : fw::toQ(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (initials.size() < 2) initials += word.at(0).toUpper();
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(initials.size() > 1 ? 13 : 17);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, initials);
    return QIcon(pm);
}

// The four entries of the recent-file list in the File menu.
constexpr int kRecentFile = fw::kFirstRecentFileCommand;
// MenuItems writes out one placeholder for each of these entries, so a different count must be
// changed there as well.
constexpr int kRecentFileEntries = 4;

const std::vector<int> kFrameToolButtons = {32217, 32218, 32153, 57607, 0, 57635, 57634, 57637, 0,
                                            32199, 32090, 32091, 32092, 0, 32148, 32075, 32128};

}  // namespace

// The File menu has to stay first: LoadFrame takes the first action of the menu bar as the one
// whose recent-file entries it shows and hides.
std::vector<fw::MenuItem> CapwFrameWnd::MenuItems(unsigned menuResource) {
    std::vector<MenuItem> menus = {
        MenuItem::popup("&File",
                        {cmd(32217, "&New...\tCtrl+N"), cmd(32218, "&Open...\tCtrl+O"), cmd(32155, "&Close"),
                         cmd(32153, "&Save\tCtrl+S"), cmd(32154, "Save &As..."), sep(),
                         cmd(32095, "&Export File..."), cmd(57607, "&Print...\tCtrl+P"),
                         cmd(57609, "Print Pre&view"), sep(), cmd(kRecentFile, "Recent File"),
                         cmd(kRecentFile + 1, "Recent File"), cmd(kRecentFile + 2, "Recent File"),
                         cmd(kRecentFile + 3, "Recent File"), sep(), cmd(57665, "E&xit")}),
        // Filled by the windows that edit lists of their own (the cross-connections).
        MenuItem::popup("&Edit", {cmd(57643, "&Undo"), sep(), cmd(32099, "&Delete")}),
        MenuItem::popup("&Connection",
                        {cmd(32072, "Connec&t..."), cmd(32199, "Connect &Locally"), cmd(32090, "&Disconnect"),
                         sep(), cmd(32091, "&Refresh\tF5"), cmd(32092, "&Send"), cmd(32093, "Send &All")}),
        MenuItem::popup(
            "Co&nfiguration",
            {cmd(32089, "Co&mmission..."), cmd(32214, "Commissioning Re&port..."), sep(),
             cmd(32114, "&Identifications..."), cmd(32119, "&Settings..."),
             cmd(32219, "N&etwork Settings..."), cmd(32188, "Set Node Cloc&k..."),
             cmd(32196, "Send Install &All"), cmd(32220, "&Oscillator calibration..."), sep(),
             MenuItem::popup("Node Securit&y",
                             {cmd(32185, "&Cancel Access Rights"), cmd(32186, "&Activate Access Rights..."),
                              sep(), cmd(32187, "&Settings...")}),
             cmd(32189, "Node &File..."), cmd(32235, "Factory &Defaults..."),
             cmd(32236, "Configuration Back&up..."), sep(), cmd(32148, "&View cross-connections..."),
             cmd(32221, "View AU&X && PPP cross-connections...")}),
        MenuItem::popup("&Alarms",
                        {cmd(32075, "&View"), cmd(32084, "&History"), cmd(32232, "Cl&ear Alarm History"),
                         sep(), cmd(32210, "&Fault Settings..."),
                         MenuItem::popup("Alarm &Configuration", {cmd(32230, "To &Full Configuration"),
                                                                  cmd(32231, "To &Reduced Configuration")}),
                         sep(), cmd(32228, "&Diagnostic Wizard...")}),
        MenuItem::popup("&Maintenance",
                        {cmd(32122, "&Loopbacks..."), cmd(32123, "&Forced Controls..."),
                         cmd(32124, "&Measurement Interface..."), cmd(32125, "&Internal Tests..."), sep(),
                         cmd(32223, "Fa&ding Margin Measurement..."), cmd(32224, "R&X-Level Monitoring...")}),
        MenuItem::popup("&Performance",
                        {cmd(32126, "Me&asurements..."), cmd(32127, "&Counters..."),
                         cmd(32128, "&Statistics..."), sep(), cmd(32208, "R&eset Counters...")}),
        MenuItem::popup("&Software", {cmd(32137, "&View"), cmd(32215, "Se&ttings..."), sep(),
                                      cmd(32142, "&Download File..."), cmd(32140, "&Activate Unit"),
                                      cmd(32139, "&Erase Unit"), cmd(32141, "Erase Pending &State"),
                                      cmd(32143, "Validate &Unit"), cmd(32138, "&Change User Label..."),
                                      cmd(32136, "Unit &Properties")}),
        MenuItem::popup(
            "Sc&ript Tool",
            {cmd(32102, "&View"), sep(), cmd(32105, "&Debug\tF7"), cmd(32103, "&Run\tCtrl+F5"),
             cmd(32106, "S&tep\tF11"), cmd(32108, "&Pause"), cmd(32109, "Rest&art"), cmd(32104, "&Stop"),
             sep(), cmd(32092, "Se&nd Command\tF8"), sep(), cmd(32110, "&Clear Script"),
             cmd(32111, "Clear &Log"), cmd(32198, "Log &File..."), cmd(32780, "&Options..."), sep(),
             cmd(32094, "&Import File..."), cmd(32095, "&Export File...")}),
        MenuItem::popup("&View", {cmd(59392, "&Toolbar"), cmd(32179, "Large &Icons"), cmd(32178, "Toolti&ps"),
                                  cmd(59393, "&Status Bar"), sep(), cmd(32115, "Configuration &Report"),
                                  sep(), cmd(32135, "Manager &Options...")}),
    };
    // Only menu resource 273 gets the log menu. It is added here, before Window and Help, so that
    // those two stay at the right end.
    if (menuResource == 273)
        menus.push_back(MenuItem::popup("Ovra &Log", {cmd(36060, "&View"), cmd(36061, "&Clear Log")}));
    menus.push_back(MenuItem::popup(
        "&Window", {cmd(57650, "&Cascade"), cmd(57651, "&Tile"), cmd(57649, "&Arrange Icons")}));
    menus.push_back(MenuItem::popup(
        "&Help", {cmd(32226, "&User Manuals"), cmd(32225, "A&larm Help Topics"), cmd(57667, "&Help Topics"),
                  sep(), cmd(57664, "&About Vantor Manager...")}));
    return menus;
}

// The status bar is made at once, still without a parent, so that it exists before LoadFrame.
// Commands and their update rules are in place before LoadFrame builds the menus and toolbar that
// rely on them.
CapwFrameWnd::CapwFrameWnd(CTeskApp& app) : m_app(app), m_pStatusBar(new CApwStatusbar) {
    setWindowTitle(fw::toQ(tesk::LoadStr(57344)));
    m_pPort = new fw::MessagePort(this);
    AddCommands();
    AddUpdates();
}

CapwFrameWnd::~CapwFrameWnd() {
    // Qt deletes only children. A status bar that never got a parent, for instance because
    // LoadFrame was not called or refused the menu resource, has to be deleted by hand.
    if (!m_pStatusBar->parent()) delete m_pStatusBar;
}

// Used for both icon sizes, with the same buttons and the same route. The name is also the object
// name of the bar.
QToolBar* CapwFrameWnd::MakeToolBar(const char* name, int iconSize) {
    auto* bar = new QToolBar(QString::fromLatin1(name), this);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setIconSize(QSize(iconSize, iconSize));
    // The route is passed as a function, not as a value, because the active window changes during
    // the life of the bar.
    fw::buildToolBar(bar, kFrameToolButtons, toolTexts(), [this] { return Route(); });
    for (QAction* a : bar->actions()) {
        const int id = a->data().toInt();
        auto look = toolLooks().find(id);
        if (a->isSeparator() || look == toolLooks().end()) continue;
        // The fallback is drawn for each button, also when the theme has the icon, as it is an
        // argument of the call.
        a->setIcon(
            QIcon::fromTheme(QString::fromLatin1(look->second.icon), fallbackIcon(fw::fromQ(a->text()), id)));
        a->setStatusTip(QString::fromLatin1(look->second.description));
        // The description stays in the status tip even with tooltips off; OnTooltips takes it from
        // there when they are turned on again.
        a->setToolTip(m_bTooltipsOn ? QString::fromLatin1(look->second.description) : QString());
    }
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

// Builds the contents of the window, once, after construction. A result of false means an unknown
// menu resource, with nothing made yet, or a status bar that could not be created; in the second
// case the menus and toolbar exist but the timer and the message handler do not.
bool CapwFrameWnd::LoadFrame(unsigned menuResource) {
    if (menuResource != 128 && menuResource != 273) return false;
    m_nMenuResource = menuResource;
    m_pMdi = new QMdiArea(this);
    m_pMdi->setObjectName("mdi");
    setCentralWidget(m_pMdi);
    fw::buildMenuBar(menuBar(), MenuItems(menuResource), [this] { return Route(); });
    // A menu command of a toolbar button describes itself in the status bar too.
    for (QMenu* m : menuBar()->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (auto look = toolLooks().find(a->data().toInt()); look != toolLooks().end())
                a->setStatusTip(QString::fromLatin1(look->second.description));
    // Only the entries the list holds are shown; an empty list shows the disabled placeholder.
    if (QMenu* file = menuBar()->actions().value(0) ? menuBar()->actions().value(0)->menu() : nullptr)
        QObject::connect(file, &QMenu::aboutToShow, this, [this, file] {
            // Asked anew each time the menu opens, since the list changes while the program runs.
            // With two files, entries 0 and 1 are shown and 2 and 3 hidden. Actions with other ids
            // fall outside 0 to 3 and keep their visibility.
            const fw::RecentFileList* list = m_app.GetRecentFileList();
            const int n = list ? list->size() : 0;
            for (QAction* a : file->actions()) {
                const int i = a->data().toInt() - kRecentFile;
                if (i >= 0 && i < kRecentFileEntries) a->setVisible(i < std::max(n, 1));
            }
        });

    m_pToolBar = MakeToolBar("toolbar128", 16);
    m_bLargeIcons = false;
    m_bToolbarShown = true;
    m_bTooltipsOn = true;
    if (!m_pStatusBar->Create(this)) return false;
    resize(1024, 720);

    // Menus update when they open; the toolbar on idle.
    m_pIdle = new QTimer(this);
    // Runs on the window's own thread every 300 ms, so nothing here may wait long: the title's
    // check gives up at once when a worker holds the model, and the connection text does so while
    // a progress run is up.
    QObject::connect(m_pIdle, &QTimer::timeout, this, [this] {
        UpdateToolbars();
        UpdateModifiedMark();
        // The connection text says when the node stopped answering, and when it answers again. A link
        // the poller found failing keeps saying so until a read of the poller's gets its answer.
        if (m_bConnectionTextPending ||
            (m_app.GetConnectionState() == 2 && m_app.GetLinkState() != 2 && LinkAnswer() != m_nLinkAnswer))
            UpdateConnectionStatusText();
    });
    m_pIdle->start(300);
    // Without this first pass the buttons would show their unchecked state until the timer fires
    // for the first time.
    UpdateToolbars();

    m_pPort->on(tesk::msgStatusBarConUpdate, [this](std::uintptr_t, std::intptr_t l) -> std::intptr_t {
        // A read's report that arrives after the disconnect says nothing any more.
        if (m_app.GetConnectionState() != 2) return 0;
        // The application keeps the state: every window that shows node status asks it.
        const long state = l & 0x0F;
        // The report packs its findings into one number: bits 0 to 3 the state, 4 to 11 one bit
        // per silent hop, 12 to 15 the near node's refusal kind, and from bit 16 three bits per
        // hop with the far refusals. For example 0x51 is state 1 with hop mask 5, so hops 1 and 3
        // are silent. State 2 clears all the findings, because over a failing link they say
        // nothing.
        if (state == 1 || state == 2) {
            m_nFarSilent = state == 1 ? static_cast<unsigned>((l >> 4) & 0xFF) : 0u;
            m_nNearRefused = state == 1 ? static_cast<long>((l >> 12) & 0x0F) : 0;
            m_nFarRefused = state == 1 ? static_cast<unsigned>((l >> 16) & 0xFFF) : 0u;
            m_app.SetLinkState(static_cast<int>(state));
        } else if (state == 3) {
            // The link answers; the last status round's findings stand until the next round.
            m_app.SetLinkState(1);
        }
        return 0;
    });
    // The extensions run last, when the menus, toolbar, status bar and message port they may want
    // to reach are all there.
    for (auto& extend : tesk::shellSeams().frameExtensions)
        if (extend) extend(*this);

    CSplashWnd::ShowSplashScreen(this);
    return true;
}

// Says whether anything in the present route takes the command. The answer changes with the active
// window, so it is worked out on each call and not kept.
bool CapwFrameWnd::Handled(int id) const {
    const fw::CommandRoute route = Route();
    for (fw::CommandTarget* t : route.chain())
        if (t->hasCommand(id)) return true;
    return false;
}

// The order is the rule: the side bar of the active window first, then its view, document and
// frame, then this window and the application. A command known in two places thus belongs to the
// one nearer the active window. The route holds plain pointers into windows that may close, so
// build it for the moment and do not store it.
fw::CommandRoute CapwFrameWnd::Route() const {
    fw::CommandRoute r;
    if (m_pMdi) {
        // With no active window, or one that is not a CapwChildFrame, the cast gives null and the
        // route holds only this window and the application.
        if (auto* sub = dynamic_cast<CapwChildFrame*>(m_pMdi->activeSubWindow())) {
            r.add(sub->FirstCommandTarget());
            if (CapwDocument* d = sub->GetDocument()) {
                r.add(dynamic_cast<fw::CommandTarget*>(d->GetFirstView()));
                r.add(d);
            }
            r.add(sub);
        }
    }
    // The method is const for the sake of its callers, while the route needs targets it may run
    // commands on.
    r.add(const_cast<CapwFrameWnd*>(this));
    r.add(&m_app);
    return r;
}

// One route serves both bars and the keyed menu actions, so they are all judged against the same
// active window.
void CapwFrameWnd::UpdateToolbars() {
    const fw::CommandRoute r = Route();
    if (m_pToolBar) fw::updateActions(m_pToolBar->actions(), r);
    if (m_pLargeToolBar) fw::updateActions(m_pLargeToolBar->actions(), r);
    // A menu command's key works only while its action is enabled: keep those current too, not only
    // when their menu opens.
    QList<QAction*> keyed;
    for (QMenu* m : menuBar()->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (!a->shortcut().isEmpty()) keyed.push_back(a);
    fw::updateActions(keyed, r);
}

// Registers the commands this window carries out itself. Other menu ids have no handler here; they
// stay grey until a target in the route, such as a window or the application, takes them.
void CapwFrameWnd::AddCommands() {
    for (const KindCommand& k : kKindCommands) {
        const int kind = k.kind;
        const unsigned title = k.title;
        const int id = k.id;
        onCommand(id, [this, id, kind, title] {
            // The loopback and cross-connection windows need freshly read attributes. They are
            // read only when the window is about to be made; if it is open already, it just comes
            // forward. Any result other than 1, such as a cancelled read, leaves the window
            // unopened. Only the loopbacks bring a progress text of their own, string 200.
            if ((id == 32122 || id == 32148 || id == 32149) && !GetViewSlot(kind)) {
                if (RefreshCcoAttributes(id == 32122 ? 200 : -1) != 1) return;
            }
            // The report level is asked only for a new report window and stored before the window
            // is made. Cancelling the dialog opens nothing and keeps the earlier level.
            if (id == 32115 && !GetViewSlot(kind)) {
                CReportLevelDlg dlg(this);
                if (dlg.doModal() != fw::IdOk) return;
                m_nReportLevel = dlg.GetLevel();
            }
            OpenKind(kind, title);
        });
    }
    // An id without a file behind it, such as the placeholder of an empty list, gives a negative
    // index and does nothing.
    onCommandRange(kRecentFile, kRecentFile + kRecentFileEntries - 1, [this](int id) {
        const fw::RecentFileList* list = m_app.GetRecentFileList();
        const int i = list ? list->indexOfCommand(id) : -1;
        if (i >= 0) m_app.OpenDocumentFile(list->at(i));
    });
    onCommand(57665, [this] { close(); });
    onCommand(59392, [this] { OnToggleToolbar(); });
    onCommand(32179, [this] { OnLargeIcons(); });
    onCommand(32178, [this] { OnTooltips(); });
    onCommand(59393, [this] { m_pStatusBar->setVisible(!m_pStatusBar->isVisible()); });
    onCommand(57650, [this] { m_pMdi->cascadeSubWindows(); });
    onCommand(57651, [this] { m_pMdi->tileSubWindows(); });
    onCommand(57649, [this] { m_pMdi->tileSubWindows(); });
}

// Sets the rule that enables each command. The rules run on every toolbar update, several times a
// second, so they must stay cheap and must not ask the user or the node anything.
void CapwFrameWnd::AddUpdates() {
    // The connection state is 0 with nothing open, 1 while a node file is managed and 2 while
    // connected to a node. The rules below capture these helpers by copy, because they run long
    // after this method has returned.
    auto state = [this] { return m_app.GetConnectionState(); };
    // Two conditions at once: the state allows the command, and some target in the route carries
    // it out. A command allowed by its state but handled nowhere stays grey.
    auto gate = [this](fw::CommandUi& ui, bool rule) { ui.enable(rule && Handled(ui.id())); };
    // A kind whose template has no document factory cannot open a window, so its command is kept
    // grey.
    auto kindReady = [this](int kind) {
        CapwDocTemplate* t = m_app.GetTemplate(kind);
        return t && t->CanCreateDocument();
    };
    for (int id : {32217, 32218, 32072, 32199})
        onUpdate(id, [=](fw::CommandUi& ui) { gate(ui, state() == 0); });
    for (int id : {32155, 32189}) onUpdate(id, [=](fw::CommandUi& ui) { gate(ui, state() == 1); });
    for (int id : {32153, 32154})
        onUpdate(id, [=](fw::CommandUi& ui) { gate(ui, state() == 1 || state() == 2); });
    for (int id : {32090, 32091, 32214, 32188, 32196, 32185, 32186, 32235, 32236, 32230, 32231, 32228})
        onUpdate(id, [=](fw::CommandUi& ui) { gate(ui, state() == 2); });
    // This window's own rule keeps Send off in every state, since sending belongs to the active
    // window. Send All below is the one judged from here.
    onUpdate(32092, [](fw::CommandUi& ui) { ui.enable(false); });
    // For a node file Send All needs no pending edits, as the whole file can go. When connected,
    // at least one window must hold edits the node has not got.
    onUpdate(32093, [=, this](fw::CommandUi& ui) {
        gate(ui, state() == 1 || (state() == 2 && HasAnyPendingChanges()));
    });
    // Ruled out only for a node file. With nothing open, the command depends on whether a target
    // in the route handles it.
    onUpdate(32208, [=](fw::CommandUi& ui) { gate(ui, state() != 1); });
    for (int id : {32187, 32226, 32225}) onUpdate(id, [=](fw::CommandUi& ui) { gate(ui, true); });
    // Cross-connections exist on nodes built around an indoor unit; the AUX and PPP sheet on "Vantor 19".
    // Toolbar updates run while a connect or rebuild worker may replace the element or its items:
    // they hold the element and the model lock (taken elsewhere, the check keeps its last answer).
    onUpdate(32148, [=, this](fw::CommandUi& ui) {
        const CQelQueryLock hold(m_app.GetModel());
        const std::shared_ptr<CQelNe> ne = m_app.GetNode();
        gate(ui, (state() == 1 || state() == 2) && ne && ne->IsORVUBasedNode() && kindReady(16));
    });
    onUpdate(32221, [=, this](fw::CommandUi& ui) {
        const CQelQueryLock hold(m_app.GetModel());
        const std::shared_ptr<CQelNe> ne = m_app.GetNode();
        std::string type;
        // The type is compared only when the call succeeded; a negative result, or no node at all,
        // disables the command.
        gate(ui, ne && ne->GetNodeType(type) >= 0 && type == "Vantor 19");
    });
    for (const KindCommand& k : kKindCommands) {
        // This command has its own, stricter rule above, which the general rule of the table must
        // not replace.
        if (k.id == 32148) continue;
        const int kind = k.kind;
        // Four commands work without a connected node: 32115, 32080, 32149 and 36060. The others
        // need state 2, so with a node file open 32102 is grey while 32080 can still open the same
        // window kind.
        const bool needsNode = k.id != 32115 && k.id != 32080 && k.id != 32149 && k.id != 36060;
        onUpdate(k.id, [=](fw::CommandUi& ui) { gate(ui, (!needsNode || state() == 2) && kindReady(kind)); });
    }
    // An entry beyond the end of the list is disabled and keeps its placeholder text. The others
    // take the text the list gives them at the same index.
    onUpdateRange(kRecentFile, kRecentFile + kRecentFileEntries - 1, [this](fw::CommandUi& ui) {
        const fw::RecentFileList* list = m_app.GetRecentFileList();
        const int i = list ? list->indexOfCommand(ui.id()) : -1;
        ui.enable(i >= 0);
        if (i >= 0) ui.setText(list->menuItems().at(static_cast<std::size_t>(i)).text);
    });
    onUpdate(59392, [this](fw::CommandUi& ui) { ui.setCheck(m_bToolbarShown ? 1 : 0); });
    // OnLargeIcons chooses its direction by whether the small toolbar is visible. With all
    // toolbars hidden it would choose wrongly, so the command is off then.
    onUpdate(32179, [this](fw::CommandUi& ui) {
        ui.enable(m_bToolbarShown);
        ui.setCheck(m_bLargeIcons ? 1 : 0);
    });
    onUpdate(32178, [this](fw::CommandUi& ui) { ui.setCheck(m_bTooltipsOn ? 1 : 0); });
    onUpdate(59393, [this](fw::CommandUi& ui) { ui.setCheck(m_pStatusBar->isVisible() ? 1 : 0); });
}

// Gives null both for an empty slot and for a kind outside 0 to 18, so callers need no range
// check. The slots do not own anything: the document belongs to its template, and OnWindowClosed
// empties the slot when it closes.
CapwDocument* CapwFrameWnd::GetDocumentSlot(int kind) const {
    return kind >= 0 && kind <= 18 ? m_docs[static_cast<std::size_t>(kind)] : nullptr;
}
QWidget* CapwFrameWnd::GetViewSlot(int kind) const {
    return kind >= 0 && kind <= 18 ? m_views[static_cast<std::size_t>(kind)] : nullptr;
}

// True means that the document exists, even when it has no frame to show; OpenWindow then makes no
// second one. A minimized or maximized window returns to its normal size.
bool CapwFrameWnd::ActivateIfOpen(CapwDocument* doc) {
    if (!doc) return false;
    if (CapwChildFrame* f = doc->GetFrame()) {
        f->showNormal();
        if (m_pMdi) m_pMdi->setActiveSubWindow(f);
    }
    return true;
}

// Gives the document that is open now, a new one, or null when the kind has no template or its
// window could not be made.
CapwDocument* CapwFrameWnd::OpenWindow(int kind, unsigned titleId, CapwDocument* current) {
    if (ActivateIfOpen(current)) return current;
    CapwDocTemplate* t = m_app.GetTemplate(kind);
    if (!t) return nullptr;
    CapwDocument* d = t->OpenDocumentFile(m_pMdi);
    if (!d) return nullptr;
    d->SetTitle(tesk::LoadStr(titleId));
    // A document starts with kind 0, for which OnWindowClosed clears nothing. From here on,
    // closing it empties the right slot.
    d->m_nWindowKind = kind;
    return d;
}

// The slot is written through a reference, so a failed opening leaves it null. The view slot is
// set only for a document that exists, and to the view that is first in it.
void CapwFrameWnd::OpenKind(int kind, unsigned titleId) {
    CapwDocument*& doc = DocumentSlot(kind);
    doc = OpenWindow(kind, titleId, doc);
    if (doc) ViewSlot(kind) = doc->GetFirstView();
    UpdateToolbars();
}

void CapwFrameWnd::OpenEquipmentView() {
    fw::WaitCursor wait;
    // The equipment window shows a node, so without one there is nothing to open.
    if (!m_app.GetNodePtr()) return;
    try {
        OpenKind(1, 100);
    } catch (const std::bad_alloc&) {
        // Out of memory while the window is made: it simply does not open.
        DocumentSlot(1) = nullptr;
        // The template has removed the half-made document before the exception gets here; clearing
        // both slots makes sure neither still points at it.
        ViewSlot(1) = nullptr;
    }
}

// Called by the document at the start of its closing, before its frame and view go, so no slot is
// left pointing at a deleted object. Closing the equipment window, kind 1 or 18, also ends the
// connection state: it becomes 0, whether a node or a node file was open.
void CapwFrameWnd::OnWindowClosed(int kind) {
    if (kind == 1 || kind == 18) {
        DocumentSlot(1) = nullptr;
        ViewSlot(1) = nullptr;
        m_app.SetConnectionState(0);
    } else if (kind >= 2 && kind <= 17) {
        DocumentSlot(kind) = nullptr;
        ViewSlot(kind) = nullptr;
    }
}

// Counts kinds 2 to 16. The equipment window and the log window, kind 17, are not among them.
bool CapwFrameWnd::IsAnyNodeWindowOpen() const {
    for (int k = 2; k <= 16; ++k)
        if (GetViewSlot(k)) return true;
    return false;
}

// Asks the windows one by one and stops at the first refusal, bringing that window to the front so
// the user sees what holds things up. Nothing is closed here. The order is that of kSlotOrder, so
// kinds 12 to 15 are asked before 5 to 11.
bool CapwFrameWnd::AskNodeWindows() {
    for (int k : kSlotOrder) {
        if (k < 2 || k > 16) continue;
        CapwDocument* d = GetDocumentSlot(k);
        if (!d || d->SaveModified()) continue;
        ActivateIfOpen(d);
        return false;
    }
    return true;
}

// All the questions come before the first closing: one refusal leaves every window open, not just
// those that come after it.
bool CapwFrameWnd::CloseNodeWindows() {
    if (!AskNodeWindows()) return false;
    CloseAskedNodeWindows();
    return true;
}

// Closes without asking, so AskNodeWindows must have agreed before. Each slot is read at its own
// turn, because closing one window may have closed another and emptied its slot.
void CapwFrameWnd::CloseAskedNodeWindows() {
    for (int k = 2; k <= 16; ++k)
        if (CapwDocument* d = GetDocumentSlot(k)) d->OnCloseDocument();
}

bool CapwFrameWnd::IsCrossConnectionWindowOpen() const {
    return GetViewSlot(16) != nullptr;
}

// Looks at every kind from 1 to 17, so pending edits of the equipment and log windows count too,
// unlike in AskNodeWindows.
bool CapwFrameWnd::HasAnyPendingChanges() const {
    for (int k : kSlotOrder)
        if (CapwDocument* d = GetDocumentSlot(k); d && d->HasPendingChanges()) return true;
    return false;
}

void CapwFrameWnd::InvalidateReportView() {
    if (QWidget* v = GetViewSlot(5)) v->update();
}

void CapwFrameWnd::UpdateEquipmentView() {
    if (QWidget* v = GetViewSlot(1)) v->update();
}

// Reads the attributes from the node with a progress window. The result is 1 when the caller may
// go on and 2 when the read failed or was cancelled; a failure has been shown to the user by then.
// With textId -1 the actor keeps its own progress text.
int CapwFrameWnd::RefreshCcoAttributes(int textId) {
    // Offline the file's attributes are all there is.
    if (m_app.GetConnectionState() == 1) return 1;
    CQelFreshCCOAttrActor actor(m_app.GetNodePtr(), m_app.GetCommCore(), 0);
    if (textId != -1) {
        // The model shows its progress text from its own string table: a text of the program's goes
        // there first, or the progress window would say nothing of what it reads.
        const auto id = static_cast<std::uint32_t>(textId);
        // The text is added only when the model's table has none under this id, so repeated calls
        // add it once and an existing text is not replaced.
        if (std::string text; !CfgLoadString(id, text)) CfgAddStrings({{id, tesk::LoadStr(id).c_str()}});
        actor.SetActionString(static_cast<unsigned>(textId));
    }
    CPrgs prgs(false, this);
    prgs.SetActor(&actor);
    const long r = prgs.Refresh();
    if (r >= 0) return 1;
    const bool cancelled = r == RESULT_CANCELLED || r == QEL_E_STOPPED || r == QEL_E_CANCELLED;
    // A plain cancel needs no message, as the user asked for it. If items had already failed by
    // then, the result dialog still lists them, with an exclamation icon instead of the error
    // icon.
    if (!cancelled || actor.GetCountOfFailedItems() > 0) {
        CPrgsResultDlg dlg(&actor, this);
        dlg.m_nMessageId = 164;
        dlg.Show(cancelled ? kIconExclamationId : kIconErrorId, r);
    }
    return 2;
}

// Cuts at the first dot, not the last: "nodes/site.v2.cfg" becomes "site". Both kinds of slash are
// accepted. A path of at most one character counts as unnamed and gives string 61450.
std::string CapwFrameWnd::GetNodeFileTitle(const std::string& path) {
    if (path.size() <= 1) return tesk::LoadStr(61450);
    const auto slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

// Also records the mark it shows in m_bShownModified, which UpdateModifiedMark compares on each
// timer tick. With nothing open the title is the program's name alone; without a node element the
// placeholders stay in it.
void CapwFrameWnd::OnUpdateFrameTitle() {
    const std::string base = tesk::LoadStr(128);
    std::string title = base;
    m_bShownModified = NodeFileModified();
    if (m_app.GetConnectionState() == 1) {
        // The desktop's unsaved mark while the file holds changes.
        title = GetNodeFileTitle(m_app.GetNodeFilePath()) + (m_bShownModified ? "*" : "") + " - " + base;
    } else if (m_app.GetConnectionState() == 2) {
        std::string name = "<name>", address = "<address>";
        if (const std::shared_ptr<CQelNe> ne = m_app.GetNode()) {
            ne->GetNodeName(name);
            ne->GetNodeFenkBusAddress(address);
        }
        title = name + ", Fenk Address: " + address + " - " + base;
    }
    setWindowTitle(fw::toQ(title));
    UpdateConnectionStatusText();
}

bool CapwFrameWnd::NodeFileModified() const {
    if (m_app.GetConnectionState() != 1) return false;
    // A send marks every item of the file to go: the file keeps the mark it had until the send is over.
    if (m_bSendingNodeFile) return m_bShownModified;
    // Asked on idle turns: while a worker holds the model, the title keeps its mark.
    CQelQueryLock hold(m_app.GetModel(), false);
    // Answering with the mark already shown makes UpdateModifiedMark see no change; a later tick
    // asks again when the model is free.
    if (!hold.Held()) return m_bShownModified;
    bool dirty = false;
    if (const std::shared_ptr<CQelNe> ne = m_app.GetNode()) ne->IsDirty(dirty);
    return dirty;
}

// The title is written only when the answer differs from what it shows, so the timer does not
// rewrite it on every tick.
void CapwFrameWnd::UpdateModifiedMark() {
    if (NodeFileModified() != m_bShownModified) OnUpdateFrameTitle();
}

// Gives 0 when the node answers or there is no core to ask, 1 when the node itself has run into
// timeouts and 2 when the link is lost. The lost link is checked first, as it explains the
// timeouts as well.
int CapwFrameWnd::LinkAnswer() const {
    const COvraCore* core = m_app.GetCommCore();
    if (!core) return 0;
    if (core->IsLinkLost()) return 2;
    // A far node's silence is not the connected node's: the status scan names its hop.
    return core->GetNearNodeTimeouts() > 0 ? 1 : 0;
}

namespace {
// The node's reasons a status report can carry, by StatusRefusalKind.
const char* const kStatusRefusals[] = {"illegal command", "missing rights", "functional error", "the node is busy"};
}  // namespace

// Turns a result into a number small enough for the status report: 1 to 4 by its place in the
// table, 0 for any other reason. "missing rights", for example, gives 2. The match is by exact
// text, so the table must keep the wording of QelRefusalText. The report has three bits per far
// hop, which leaves room for kinds up to 7.
long CapwFrameWnd::StatusRefusalKind(long r) {
    const std::string why = QelRefusalText(r);
    for (long i = 0; i < static_cast<long>(std::size(kStatusRefusals)); ++i)
        if (why == kStatusRefusals[i]) return i + 1;
    return 0;
}

// Bit 0 stands for hop 1. The mask 0x0B has bits 0, 1 and 3 and gives " - the far nodes behind
// hops 1, 2 and 4 do not answer". An empty mask gives an empty text, so the caller can append the
// result without a check.
std::string CapwFrameWnd::FarSilentText(unsigned hops) {
    std::vector<int> listed;
    for (int hop = 1; hop <= 8; ++hop)
        if (hops & (1u << (hop - 1))) listed.push_back(hop);
    if (listed.empty()) return {};
    std::string text = listed.size() == 1 ? " - the far node behind hop " : " - the far nodes behind hops ";
    for (std::size_t i = 0; i < listed.size(); ++i)
        text += (i == 0 ? "" : i + 1 == listed.size() ? " and " : ", ") + std::to_string(listed[i]);
    return text + (listed.size() == 1 ? " does not answer" : " do not answer");
}

// Each hop has three bits, hop 1 the lowest. The value 17 holds kind 1 for hop 1 and kind 2 for
// hop 2, so the text names an illegal command and then missing rights. Kind 0 and numbers beyond
// the table add nothing.
std::string CapwFrameWnd::FarRefusedText(unsigned kinds) {
    std::string text;
    for (int hop = 1; hop <= kFarRefusalHops; ++hop) {
        const unsigned kind = (kinds >> (3 * (hop - 1))) & 7u;
        if (kind >= 1 && kind <= std::size(kStatusRefusals))
            text += " - the far node behind hop " + std::to_string(hop) + " refused to give its status (" +
                    kStatusRefusals[kind - 1] + ")";
    }
    return text;
}

// Writes the connection pane from the application's state and the last status findings. It may be
// called at any time; when the model is busy it only notes that the text is due, and the timer
// calls it again.
void CapwFrameWnd::UpdateConnectionStatusText() {
    const auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    m_bConnectionTextPending = false;
    switch (m_app.GetConnectionState()) {
        case 0:
            m_pStatusBar->SetConnectionText("");
            return;
        case 1: {
            if (m_bSendingNodeFile) {
                m_pStatusBar->SetConnectionText("Sending node file to the node");
                return;
            }
            const std::string& path = m_app.GetNodeFilePath();
            m_pStatusBar->SetConnectionText("Managing node file " +
                                            quoted(path.empty() ? tesk::LoadStr(61450) : path));
            return;
        }
        default:
            break;
    }
    // Connected, but with no element to name yet: the pane keeps its present text.
    const std::shared_ptr<CQelNe> ne = m_app.GetNode();
    if (!ne) return;
    if (m_app.GetLinkState() == 2) {
        // A title refresh does not say Connected over a link the poller found failing.
        m_pStatusBar->SetConnectionText(tesk::LoadStr(266));
        return;
    }
    // The name and port are copied out inside the block, so the lock is released before the text
    // is put together.
    std::string name;
    int port = -1;
    {
        // A run's rebuild replaces the node's items under the model lock: while a run is up the text
        // waits for the lock (the idle timer tries again) rather than the window waiting on node work.
        const CQelQueryLock hold(CPrgs::AnyRunUp() ? m_app.GetModel() : nullptr, false);
        if (!hold.Held()) {
            m_bConnectionTextPending = true;
            return;
        }
        ne->GetNodeName(name);
        ne->GetNodeCommunicationPort(port);
    }
    std::string text;
    if (port == 0) {
        text = "Connected to " + quoted(name) + " via Fenk";
    } else if (port == 1) {
        const COvraCore* core = m_app.GetCommCore();
        const int speed = core ? core->GetActualBaudRate() : -1;
        // A serial link names its speed; a TCP/IP link has none and names its address.
        const std::string waypoint = core ? std::string(core->GetWaypoint()) : std::string();
        // A speed of at least 1 means a serial link. Otherwise a waypoint that does not begin with
        // "WP=" is shown as the TCP/IP address; without one, or without a core, the speed is
        // called unknown.
        if (speed >= 1)
            text = "Connected to " + quoted(name) + " at " + std::to_string(speed) + "bps";
        else if (!waypoint.empty() && waypoint.rfind("WP=", 0) != 0)
            text = "Connected to " + quoted(name) + " over TCP/IP (" + waypoint + ")";
        else
            text = "Connected to " + quoted(name) + " at unknown speed";
    } else if (port == 2) {
        text = "Connected to " + quoted(name) + " via Ethernet";
    }
    // Kept so that the timer can tell when the answer changes and have the text written again.
    m_nLinkAnswer = LinkAnswer();
    if (m_nLinkAnswer == 2)
        text += " - the link is lost";
    else if (m_nLinkAnswer == 1)
        text += " - the node does not answer";
    else {
        // Refusals and silent far nodes are named only while the node itself answers; over a lost
        // link or a silent node they would be stale. The kind counts from 1, hence the minus 1
        // into the table.
        if (m_nNearRefused >= 1 && m_nNearRefused <= static_cast<long>(std::size(kStatusRefusals)))
            text += std::string(" - the node refused to give its status (") + kStatusRefusals[m_nNearRefused - 1] + ")";
        text += FarSilentText(m_nFarSilent);
        text += FarRefusedText(m_nFarRefused);
    }
    m_pStatusBar->SetConnectionText(text);
    // The lamp says what the text says: green only while the node and its far nodes answer.
    const bool allAnswered = m_nLinkAnswer == 0 && !m_nFarSilent && !m_nNearRefused && !m_nFarRefused;
    // Icon 0 is for everything answering, 1 for a lost link and 2 for all between: a silent node,
    // a silent far node or a refused status.
    m_pStatusBar->SetConnectionIcon(allAnswered ? 0 : (m_nLinkAnswer == 2 ? 1 : 2));
}

// The member pointer names the setting that asks for this question. When it is off, or there are
// no settings, the answer is yes without asking. Only a clear Yes counts; closing the question any
// other way means no.
bool CapwFrameWnd::Confirm(const CRegistryInfo* settings, bool CRegistryInfo::*setting, unsigned question) {
    if (!settings || !(settings->*setting)) return true;
    return fw::interaction().message(tesk::LoadStr(question), fw::kYesNo | fw::kIconQuestion) == fw::IdYes;
}

bool CapwFrameWnd::ConfirmSendToNode() const {
    return Confirm(m_app.GetRegistryInfo(), &CRegistryInfo::m_bVerifyOnSend, 158);
}
bool CapwFrameWnd::ConfirmReadFromNode() const {
    return Confirm(m_app.GetRegistryInfo(), &CRegistryInfo::m_bVerifyOnRead, 159);
}
bool CapwFrameWnd::ConfirmDisconnect() const {
    return ConfirmDisconnectFor(m_app.GetRegistryInfo());
}
// Takes the settings as an argument, so it can be asked without a main window at hand.
bool CapwFrameWnd::ConfirmDisconnectFor(const CRegistryInfo* settings) {
    return Confirm(settings, &CRegistryInfo::m_bVerifyOnClose, 160);
}
bool CapwFrameWnd::ConfirmExit() const {
    return Confirm(m_app.GetRegistryInfo(), &CRegistryInfo::m_bVerifyOnExit, 161);
}
// For callers that may run without a main window: with no application or frame there is nobody to
// ask, and the send goes ahead.
bool CapwFrameWnd::ConfirmSendIfMainWnd() {
    CTeskApp* app = AfxGetTeskApp();
    return !app || !app->GetMainFrame() || app->GetMainFrame()->ConfirmSendToNode();
}

bool CapwFrameWnd::ConnectAtStart() {
    auto& seam = tesk::shellSeams().connectAtStart;
    if (!seam) return true;  // connecting is not built in yet: the program stays up
    return seam(*this, m_app.GetCmdLineInfo().m_strNodeName);
}

// Hiding leaves m_bLargeIcons alone, so showing the toolbar again brings back the size that was in
// use.
void CapwFrameWnd::OnToggleToolbar() {
    if (m_bToolbarShown) {
        m_pToolBar->hide();
        if (m_pLargeToolBar) m_pLargeToolBar->hide();
        m_bToolbarShown = false;
    } else {
        m_bToolbarShown = true;
        if (m_bLargeIcons && m_pLargeToolBar)
            m_pLargeToolBar->show();
        else
            m_pToolBar->show();
    }
}

void CapwFrameWnd::OnLargeIcons() {
    // isVisibleTo looks at the toolbar's own state, so the choice is right even while the main
    // window itself is not shown.
    if (m_pToolBar->isVisibleTo(this)) {
        if (!m_pLargeToolBar) {
            // The large toolbar is made on first use and then kept. It takes the tooltip setting
            // of that moment; later changes reach it through OnTooltips.
            m_pLargeToolBar = MakeToolBar("toolbar182", 24);
            m_pLargeToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        }
        m_pToolBar->hide();
        m_pLargeToolBar->show();
        m_bLargeIcons = true;
    } else {
        m_pToolBar->show();
        if (m_pLargeToolBar) m_pLargeToolBar->hide();
        m_bLargeIcons = false;
    }
    // A bar that was hidden or has just been made gets its buttons' states now instead of at the
    // next timer tick.
    UpdateToolbars();
}

// Changes both toolbars, also the hidden one, so that switching the icon size later does not bring
// back the old setting. The large one may not exist yet.
void CapwFrameWnd::OnTooltips() {
    m_bTooltipsOn = !m_bTooltipsOn;
    for (QToolBar* bar : {m_pToolBar, m_pLargeToolBar}) {
        if (!bar) continue;
        bar->setAttribute(Qt::WA_AlwaysShowToolTips, m_bTooltipsOn);
        for (QAction* a : bar->actions()) a->setToolTip(m_bTooltipsOn ? a->statusTip() : QString());
    }
}

// Puts every question that can stop the program from closing, in order: the node windows, then the
// unsent or unsaved changes or the plain exit question, then m_closeCheck. The first no ends it
// with nothing closed.
bool CapwFrameWnd::CanClose() {
    // The node windows close with the program: each asks its own question first.
    if (!AskNodeWindows()) return false;
    if (m_app.GetConnectionState() == 2) {
        // What the node has not got is named, and losing it is never the default answer.
        const std::string unsent = tesk::UnsentItemsQuestion(m_app.GetModel(), tesk::LoadStr(61492));
        // With nothing unsent the usual disconnect question is asked and Yes may be the default;
        // with unsent items the second button, No, is.
        const unsigned flags = fw::kYesNo | fw::kIconExclamation | (unsent.empty() ? 0u : fw::kDefButton2);
        if (fw::interaction().message(unsent.empty() ? tesk::LoadStr(61492) : unsent, flags) != fw::IdYes)
            return false;
    } else {
        CQel* model = m_app.GetModel();
        // CheckModel is asked only when a node exists. Window edits not yet in the model are
        // covered by HasAnyPendingChanges in the next condition.
        const bool dirty = model && m_app.GetNodePtr() && model->CheckModel();
        if (dirty || HasAnyPendingChanges()) {
            // Losing the changes is never the default answer.
            if (fw::interaction().message(tesk::LoadStr(61493), fw::kYesNo | fw::kDefButton2) != fw::IdYes)
                return false;
        } else if (!ConfirmExit()) {
            return false;
        }
    }
    // Has to come before the save question is turned off. A refusal after that would leave the
    // program running with windows that no longer ask before losing edits.
    if (m_closeCheck && !m_closeCheck()) return false;
    // Agreed once for all: the windows that close with the program ask nothing more.
    m_app.SetSaveQuery(false);
    return true;
}

bool CapwFrameWnd::event(QEvent* e) {
    // A button that opens a modal window never sees the pointer leave: its description goes now, and
    // what the toolbar said under a closing dialog (its buttons change state meanwhile) goes with it.
    // A message a closing wizard said on purpose (property "said") stays.
    if ((e->type() == QEvent::WindowBlocked || e->type() == QEvent::WindowUnblocked) && m_pStatusBar &&
        m_pStatusBar->currentMessage() != m_pStatusBar->property("said").toString())
        m_pStatusBar->clearMessage();
    return QMainWindow::event(e);
}

void CapwFrameWnd::closeEvent(QCloseEvent* e) {
    if (!CanClose()) {
        e->ignore();
        return;
    }
    // Only after the closing is agreed, so a refused exit leaves the help open.
    if (fw::HelpSystem* help = fw::HelpSystem::installed()) help->close();
    e->accept();
}
