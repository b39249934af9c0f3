// The help window: the program's own HTML topics in a QTextBrowser, opened by help context
// (0x20000 + dialog id, or the fixed contexts) or by a page path inside a help folder.
#pragma once
#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

class QTextBrowser;

namespace fw {

class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};

class HelpSystem {
public:
    // folder holds the pages; "topics.map" in it maps contexts to pages, one "0x200A8 page.html"
    // a line ('#' starts a comment). Without an entry, "<context in decimal>.html" is tried.
    explicit HelpSystem(const QString& folder);
    ~HelpSystem();

    const QString& folder() const { return m_folder; }
    // The page file for a context, empty when there is none.
    QString pageFor(unsigned context) const;

    // Shows the topic; when it has no page the window says so. False then.
    bool showContext(unsigned context);
    // A page below the folder ("AUX_PIU/1234.htm"); a path that leaves the folder is refused.
    bool showPage(const QString& relativePath);
    // The default topic: index.html.
    bool showContents();

    HelpWindow* window();  // created on first use
    QString currentPage() const { return m_current; }

    // Routes message-box and dialog Help buttons here (see setHelpHandler).
    void install();
    static HelpSystem* installed();

private:
    bool showFile(const QString& path, const QString& missingText);
    void loadMap();

    QString m_folder;
    std::map<unsigned, QString> m_map;
    std::unique_ptr<HelpWindow> m_window;
    QString m_current;
};

}  // namespace fw
