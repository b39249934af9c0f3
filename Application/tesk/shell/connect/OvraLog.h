// The communication log window (window kind 17): every text the link logs, appended as it arrives, at
// most 2000 lines kept, with a line the user adds by hand.
#pragma once
#include <QWidget>
#include <memory>
#include <string>

#include "shell/frame/ApwDocument.h"
#include "ui/Commands.h"

class COvraCore;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace base {
class MessageTarget;
}
namespace fw {
class MessagePort;
}

class COvraLogDoc : public CapwDocument {
public:
    // The caption is always "Ovra Log".
    void SetTitle(const std::string& title) override;
};

// The form: the manual entry, its button and the log. It takes the link's texts as posted messages on
// the UI thread, so the link's thread never waits for the window.
class COvraLogMTFormView : public QWidget {
public:
    explicit COvraLogMTFormView(COvraCore* link, QWidget* parent = nullptr);
    ~COvraLogMTFormView() override;

    static constexpr int kLineLimit = 2000;

    // Appends a text, first dropping the oldest lines beyond the limit.
    void AppendText(const std::string& text);
    void ClearLog();
    bool HasLogText() const;
    // The "Add to log messages" button.
    void OnAdd();

    // Attaches the form to the link's log (detached again on destruction).
    void Attach();
    void Detach();

    QLineEdit* Entry() const { return m_pEntry; }
    QPushButton* AddButton() const { return m_pAdd; }
    QPlainTextEdit* Log() const { return m_pLog; }
    // The log as the edit holds it (lines ended by LF).
    std::string LogText() const;
    int LineCount() const;

private:
    void UpdateAddButton();

    COvraCore* m_pLink;
    QLineEdit* m_pEntry;
    QPushButton* m_pAdd;
    QPlainTextEdit* m_pLog;
    fw::MessagePort* m_pPort;
    std::shared_ptr<base::MessageTarget> m_target;
    bool m_bAttached = false;
};

class COvraLogView : public QWidget, public fw::CommandTarget {
public:
    explicit COvraLogView(COvraCore* link, QWidget* parent = nullptr);
    ~COvraLogView() override;
    COvraLogMTFormView* Form() const { return m_pForm; }

private:
    // The edit the edit commands work on: the log when it has the focus, else the entry.
    QWidget* Target() const;
    COvraLogMTFormView* m_pForm;
};

namespace tesk {
// Window kind 17 and the main frame's "Clear Log" command.
void installOvraLogWindow();
}  // namespace tesk
