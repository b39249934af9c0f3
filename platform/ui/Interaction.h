// Everything that asks the user: message boxes, file dialogs, popup menus, wait cursor, beep.
// Logic calls interaction(); tests install a scripted answerer instead of the Qt one.
#pragma once
#include <QPoint>
#include <optional>
#include <string>

class QWidget;
class QMenu;

namespace fw {

// Button sets, icons and options of a message box, numbered as the original framework numbers them.
enum MessageFlags : unsigned {
    kOk = 0x0,
    kOkCancel = 0x1,
    kAbortRetryIgnore = 0x2,
    kYesNoCancel = 0x3,
    kYesNo = 0x4,
    kRetryCancel = 0x5,
    kButtonMask = 0xF,
    kIconError = 0x10,
    kIconQuestion = 0x20,
    kIconExclamation = 0x30,
    kIconInformation = 0x40,
    kIconMask = 0xF0,
    kDefButton2 = 0x100,
    kDefButton3 = 0x200,
    kHelpButton = 0x4000,
};

// Answers (and the standard button control ids).
enum DialogId : int {
    IdOk = 1,
    IdCancel = 2,
    IdAbort = 3,
    IdRetry = 4,
    IdIgnore = 5,
    IdYes = 6,
    IdNo = 7,
    IdHelp = 9,
};

enum class Beep { Default, Error, Exclamation, Question, Information };

// The icon flag for a system icon id (32513 stop, 32514 question, 32515 exclamation,
// 32516 information); 0 for any other id.
constexpr unsigned iconFlagOfSystemIcon(int id) {
    switch (id) {
        case 32513:
            return kIconError;
        case 32514:
            return kIconQuestion;
        case 32515:
            return kIconExclamation;
        case 32516:
            return kIconInformation;
        default:
            return 0;
    }
}

struct MessageRequest {
    std::string text;
    unsigned flags = kOk;
    unsigned helpContext = 0;  // 0: no help topic
    std::string caption;       // empty: the application title
    QWidget* parent = nullptr;
};

struct FileRequest {
    bool save = false;
    std::string title;        // empty: "Open" / "Save As"
    std::string filter;       // "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"
    std::string defaultExt;   // without the point; appended when the name has none
    std::string initialPath;  // folder or file
    QWidget* parent = nullptr;
    std::string okText;       // empty: the dialog's own
    std::string cancelText;
};

class Interaction {
public:
    virtual ~Interaction() = default;
    // Returns the chosen button's id (IdOk, IdYes, ...).
    virtual int messageBox(const MessageRequest& r) = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> fileDialog(const FileRequest& r) = 0;
    // Shows the menu at a screen position; returns the chosen action's command id, 0 for none.
    virtual int trackPopup(QMenu& menu, QPoint globalPos) = 0;
    virtual void beginWaitCursor() = 0;
    virtual void endWaitCursor() = 0;
    virtual void beep(Beep kind) = 0;

    // Short forms.
    int message(const std::string& text, unsigned flags = kOk, unsigned helpContext = 0,
                QWidget* parent = nullptr) {
        return messageBox(MessageRequest{text, flags, helpContext, {}, parent});
    }
};

// The real thing: Qt dialogs.
class QtInteraction : public Interaction {
public:
    int messageBox(const MessageRequest& r) override;
    std::optional<std::string> fileDialog(const FileRequest& r) override;
    int trackPopup(QMenu& menu, QPoint globalPos) override;
    void beginWaitCursor() override;
    void endWaitCursor() override;
    void beep(Beep kind) override;

private:
    int m_waitDepth = 0;
};

// The process-wide answerer (the Qt one unless replaced).
Interaction& interaction();
void setInteraction(Interaction* i);  // null restores the Qt one

// The caption of message boxes that give none.
void setApplicationTitle(const std::string& title);
const std::string& applicationTitle();

// Called when the Help button of a message box is pressed (the program opens its help window).
using HelpHandler = void (*)(unsigned helpContext);
void setHelpHandler(HelpHandler h);
void showHelp(unsigned helpContext);

// "Desc|*.a;*.b|All|*.*||" -> "Desc (*.a *.b);;All (*.*)"
std::string qtFileFilter(const std::string& filter);

// Shows the wait cursor for its lifetime.
class WaitCursor {
public:
    WaitCursor() { interaction().beginWaitCursor(); }
    ~WaitCursor() { interaction().endWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace fw
