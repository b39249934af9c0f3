/*
 * Finds the HTML page for a help context and shows it in one reusable window. Once install() has
 * run, showHelp() leads to showContext(), which turns the context into a file path and a window
 * name; present() then picks the window's parent and position. An empty path stands for a missing
 * page, and the window shows a notice instead. The installed system is a shared pointer variable
 * that the destructor clears together with the handler.
 */
#include "ui/Help.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/Interaction.h"
#include "ui/Messages.h"
#include "ui/Placement.h"

namespace fw {

namespace {
HelpSystem* g_installed = nullptr;

class HelpKey : public QObject {
public:
    HelpKey(QWidget& scope, std::function<bool()> ask) : QObject(&scope), m_scope(scope), m_ask(std::move(ask)) {
        // A filter on the application sees the key before the control does; one on scope alone
        // would miss keys sent to its child controls. The filter goes when scope deletes this
        // child.
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        acquirePostedMessages();
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1 ||
            static_cast<QKeyEvent*>(e)->modifiers() != Qt::NoModifier)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // Controls of the scope's own window only: a dialog it opened has its own help.
        if (!w || (w != &m_scope && !m_scope.isAncestorOf(w))) return false;
        return m_ask();
    }

private:
    QWidget& m_scope;
    std::function<bool()> m_ask;
};
}  // namespace

void addHelpKey(QWidget& scope, std::function<bool()> ask) {
    new HelpKey(scope, std::move(ask));
}

bool showHelpIfPage(unsigned context) {
    // The page is looked up first because showHelp() alone would open the window with the missing
    // page notice.
    if (!g_installed || g_installed->pageFor(context).isEmpty()) return false;
    showHelp(context);
    return true;
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Vantor Manager Help"));
    m_browser = new QTextBrowser(this);
    m_browser->setOpenExternalLinks(false);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_browser);
    resize(640, 480);
}

HelpSystem::HelpSystem(const QString& folder, const std::vector<HelpTopic>& topics)
    : m_folder(QDir(folder).absolutePath()) {
    // The map file is read first so that the program's own table overwrites its entries for the
    // same context.
    loadMap();
    for (const HelpTopic& t : topics) {
        m_map[t.context] = QString::fromUtf8(t.page);
        m_windows[t.context] = QString::fromUtf8(t.window);
    }
}

HelpSystem::~HelpSystem() {
    // A modal dialog that owned the window may already have deleted it; the QPointer is then null
    // and the delete does nothing.
    delete m_window.data();
    if (g_installed == this) {
        g_installed = nullptr;
        setHelpHandler(nullptr);
    }
}

void HelpSystem::loadMap() {
    QFile f(QDir(m_folder).filePath(QStringLiteral("topics.map")));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty()) continue;
        const QString id = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        const QString page = line.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty).trimmed();
        bool ok = false;
        // Base 0 lets the prefix decide: "0x200A8" is read as hexadecimal and gives 131240. A line
        // whose id is not a number is skipped.
        const unsigned context = id.toUInt(&ok, 0);
        if (ok && !page.isEmpty()) m_map[context] = page;
    }
}

QString HelpSystem::pageFor(unsigned context) const {
    QString rel;
    if (auto it = m_map.find(context); it != m_map.end())
        rel = it->second;
    else
        rel = QString::number(context) + QStringLiteral(".html");
    const QString path = QDir(m_folder).filePath(rel);
    // canonicalFilePath() resolves links and "..", and is empty for a file that does not exist, so
    // a missing page ends as an empty result too.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // Only files inside the help folder are shown.
    const QString root = QFileInfo(m_folder).canonicalFilePath();
    // The added slash keeps a sibling folder out: with the root /app/help, a page in /app/help2
    // does not match.
    if (canonical.isEmpty() || root.isEmpty() || !canonical.startsWith(root + QLatin1Char('/'))) return {};
    return canonical;
}

QString HelpSystem::windowOf(unsigned context) const {
    if (auto it = m_windows.find(context); it != m_windows.end()) return it->second;
    const QWidget* active = QApplication::activeModalWidget();
    if (!active) active = QApplication::activeWindow();
    // The help window is passed over, or its own title would be named as the window whose help is
    // missing.
    if (active && active != m_window.get() && !active->windowTitle().isEmpty()) return active->windowTitle();
    return QStringLiteral("Vantor Manager");
}

HelpWindow* HelpSystem::window() {
    if (!m_window) {
        m_window = new HelpWindow;
        // The browser reads no linked style sheets: the folder's one is its default.
        QFile css(QDir(m_folder).filePath(QStringLiteral("style.css")));
        if (css.open(QIODevice::ReadOnly | QIODevice::Text))
            m_window->browser()->document()->setDefaultStyleSheet(QString::fromUtf8(css.readAll()));
    }
    return m_window.data();
}


void HelpSystem::present() {
    HelpWindow* w = window();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == w) modal = nullptr;
    // A window outside a running modal dialog takes no input: the help of a dialog is the dialog's.
    QWidget* parent = modal;
    // Qt::Window has to be passed again, or the help would become a child widget inside the
    // dialog. Hiding the window here also makes the placement below run again.
    if (w->parentWidget() != parent) {
        const QString title = w->windowTitle();
        w->hide();
        w->setParent(parent, Qt::Window);
        w->setWindowTitle(title);
    }
    QWidget* owner = modal ? modal : QApplication::activeWindow();
    if (owner == w) owner = nullptr;
    // Size and place are set only while the window is hidden, so an open one stays where the user
    // put it. A free area of 1920 by 1040 limits it to 1880 by 980.
    if (!w->isVisible()) {
        // Never larger than the screen's free area, then centred over the owner and kept on screen.
        if (QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen())
            w->resize(w->size().boundedTo(screen->availableGeometry().size() - QSize(40, 60)));
        placeOnOwner(w, owner && owner->isVisible() ? owner : nullptr);
    }
    w->show();
    w->raise();
    w->activateWindow();
}

bool HelpSystem::showFile(const QString& path, const QString& windowName) {
    HelpWindow* w = window();
    if (path.isEmpty()) {
        // The user learns which window's help is missing, never an internal topic number.
        m_current.clear();
        w->browser()->setPlainText(
            QStringLiteral("This help page is not installed.\n\nWindow: %1").arg(windowName));
    } else {
        m_current = path;
        w->browser()->setSearchPaths({QFileInfo(path).absolutePath(), m_folder});
        w->browser()->setSource(QUrl::fromLocalFile(path));
    }
    present();
    return !path.isEmpty();
}

bool HelpSystem::showContext(unsigned context) {
    return showFile(pageFor(context), windowOf(context));
}

void HelpSystem::showHtml(const QString& html) {
    HelpWindow* w = window();
    m_current.clear();
    w->browser()->setSearchPaths({m_folder});
    w->browser()->setHtml(html);
    present();
}

bool HelpSystem::showPage(const QString& relativePath, const QString& windowName) {
    // filePath() returns an absolute path unchanged, so such a path has to pass the folder test as
    // well.
    const QString canonical = QFileInfo(QDir(m_folder).filePath(relativePath)).canonicalFilePath();
    const QString root = QFileInfo(m_folder).canonicalFilePath();
    const bool inside =
        !canonical.isEmpty() && !root.isEmpty() && canonical.startsWith(root + QLatin1Char('/'));
    return showFile(inside ? canonical : QString(),
                    windowName.isEmpty() ? QStringLiteral("Help Topics") : windowName);
}

bool HelpSystem::showContents() {
    return showPage(QStringLiteral("index.html"), QStringLiteral("Vantor Manager Help Topics"));
}

void HelpSystem::close() {
    // Closing only hides the window, and the next request shows the same one again.
    if (m_window) m_window->close();
}

void HelpSystem::install() {
    g_installed = this;
    // The handler looks g_installed up on each call, so after another install() it reaches the
    // newer system.
    setHelpHandler([](unsigned context) {
        if (g_installed) g_installed->showContext(context);
    });
}

HelpSystem* HelpSystem::installed() {
    return g_installed;
}

}  // namespace fw
