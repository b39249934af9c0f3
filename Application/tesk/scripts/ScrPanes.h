// The two panes of the script window: the command pane (editor, or the debug line list with its marker)
// and the log pane.
#pragma once
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <functional>
#include <string>

// The script editor: Tab inserts a tab unless read-only; Alt keys go to the frame.
class CScrCommandEditBox : public QPlainTextEdit {
public:
    explicit CScrCommandEditBox(QWidget* parent = nullptr);
    std::function<void(QKeyEvent*)> m_onAltKey;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }
};

// Rows of the script's lines in debug mode; the engine's line is painted yellow.
class CScrDebugListBox : public QListWidget {
public:
    explicit CScrDebugListBox(QWidget* parent = nullptr);
    void SetMarker(int row);
    int Marker() const { return m_marker; }
    void Reset() { m_marker = -1; }

private:
    int m_marker = -1;
};

class CScrCommandFormView : public QStackedWidget {
public:
    explicit CScrCommandFormView(QWidget* parent = nullptr);

    // The position pane's text: "Ln l, Col c" (1-based; "Ln 1, Col 1" in an empty editor).
    std::function<void(int line, int column)> m_showPosition;

    std::string Text() const;
    void SetText(const std::string& text);
    void GotoLine(int line);
    void SetReadOnly(bool on) { m_editor->setReadOnly(on); }
    void AppendText(const std::string& text);
    // Shows the debug list filled with the editor's lines, or the editor again.
    void ShowDebugList(bool on);
    void SelectDebugLine(int line);
    void UpdatePosition();

    CScrCommandEditBox* Editor() const { return m_editor; }
    CScrDebugListBox* DebugList() const { return m_list; }
    bool InDebug() const { return currentWidget() == m_list; }

private:
    CScrCommandEditBox* m_editor;
    CScrDebugListBox* m_list;
};

class CScrLogFormView : public QPlainTextEdit {
public:
    explicit CScrLogFormView(QWidget* parent = nullptr);
    void AppendLine(int dropped, const std::string& line);
    void Reset(const std::string& text);
    std::function<void(QKeyEvent*)> m_onAltKey;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
};

// Node bytes to the screen and back: Latin-1, CR LF as one line end.
QString ScrToScreen(const std::string& text);
std::string ScrFromScreen(const QString& text);
