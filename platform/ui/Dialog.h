// A dialog built in code: controls by id, one exchange() for both directions, OK that keeps the
// dialog open when validation fails, registered messages and timers.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "ui/Commands.h"
#include "ui/ControlHost.h"
#include "ui/DataExchange.h"
#include "ui/Messages.h"
#include "ui/Timers.h"

class QPushButton;

namespace fw {

// Help topic of a dialog: the framework's numbering of resource-based topics.
constexpr unsigned kHelpResourceBase = 0x20000;
inline unsigned helpTopicOfDialog(int dialogId) {
    return kHelpResourceBase + static_cast<unsigned>(dialogId);
}

class Dialog : public QDialog, public ControlHost, public CommandTarget {
public:
    explicit Dialog(int dialogId = 0, QWidget* parent = nullptr);
    ~Dialog() override;

    int dialogId() const { return m_dialogId; }

    // Runs modally; returns the code given to endDialog (IdOk, IdCancel, ...). onInitDialog runs at
    // the start of every run.
    int doModal();
    // Shows without blocking (tests, tool windows); onInitDialog runs first.
    void showModeless();
    void endDialog(int result);
    bool isFinished() const { return m_finished; }
    int result() const { return m_result; }

    // Runs exchange(); false when a control failed validation.
    bool updateData(bool save = true);

    // A push button with a control id: ids 1, 2 and 9 run onOK, onCancel and onHelp;
    // others run the command handler set with onCommand(id, ...).
    QPushButton* addButton(int id, const std::string& text, bool isDefault = false);
    // Enter and Esc do nothing when off (progress windows).
    void setEnterEscape(bool on) { m_enterEscape = on; }

    MessagePort& messages();
    TimerPort& timers();

    // The window the dialog opens centred on (see ownerWindowOf); null for the screen's centre.
    QWidget* ownerWindow() const;

    // Enter runs onOK; Esc and the close box run onCancel.
    void accept() override;
    void reject() override;

protected:
    virtual void exchange(DataExchange& dx) {}
    // First showing: the base fills the controls.
    virtual bool onInitDialog();
    // Base: store and validate, then end with IdOk.
    virtual void onOK();
    virtual void onCancel();
    virtual void onHelp();
    virtual void onTimer(unsigned id) {}
    // After each run ends; base: stops the dialog's timers.
    virtual void onDestroy();

    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void initOnce();

    int m_dialogId;
    bool m_initialised = false;
    bool m_finished = false;
    bool m_enterEscape = true;
    int m_result = 0;
    MessagePort* m_messages = nullptr;
    TimerPort* m_timers = nullptr;
};

}  // namespace fw
