// The help window: the program's own HTML topics in a QTextBrowser, opened by help context
// (0x20000 + dialog id, or the fixed contexts) or by a page path inside a help folder.
#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTextBrowser;

namespace fw {

// One help context of the program: the page that answers it and the window that asks for it (named
// to the user when the page is missing).
struct HelpTopic {
    unsigned context;
    const char* page;
    const char* window;
};

// F1 on any control of scope (in scope's own window) calls ask before the control sees the key (a
// read-only text field would take it); ask answers whether it took the key. Lives as long as scope.
void addHelpKey(QWidget& scope, std::function<bool()> ask);

// Opens the topic through the installed help when it has a page for it; false otherwise (nothing shown).
bool showHelpIfPage(unsigned context);

class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};

class HelpSystem {
public:
    // folder holds the pages; the program's topic table, then "topics.map" in the folder map
    // contexts to pages ("0x200A8 page.html" a line, '#' starts a comment). Without an entry,
    // "<context in decimal>.html" is tried.
    explicit HelpSystem(const QString& folder, const std::vector<HelpTopic>& topics = {});
    ~HelpSystem();

    const QString& folder() const { return m_folder; }
    // The page file for a context, empty when there is none.
    QString pageFor(unsigned context) const;

    // The window a context belongs to, for the user: the topic table's name, else the title of
    // the window the user works in.
    QString windowOf(unsigned context) const;

    // Shows the topic; when it has no page the window says so and names the window. False then.
    bool showContext(unsigned context);
    // A page below the folder ("AUX_PIU/1234.htm"); a path that leaves the folder is refused.
    bool showPage(const QString& relativePath, const QString& windowName = {});
    // A page made by the program (an alarm's help); links resolve inside the folder.
    void showHtml(const QString& html);
    // The default topic: index.html.
    bool showContents();

    // Created on first use. Shown over the window the user works in, wholly on screen; opened from a
    // modal dialog it belongs to that dialog, so it takes input while the dialog is open.
    HelpWindow* window();
    QString currentPage() const { return m_current; }
    // Closes the window if it is open: it ends with the program's main window, which it would
    // otherwise outlive (the program runs until its last window closes).
    void close();

    // Routes message-box and dialog Help buttons here (see setHelpHandler).
    void install();
    static HelpSystem* installed();

private:
    bool showFile(const QString& path, const QString& windowName);
    void present();
    void loadMap();

    QString m_folder;
    std::map<unsigned, QString> m_map;
    std::map<unsigned, QString> m_windows;
    QPointer<HelpWindow> m_window;  // a modal dialog that owns it may take it along when it goes
    QString m_current;
};

}  // namespace fw
