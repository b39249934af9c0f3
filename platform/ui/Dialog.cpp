#include "ui/Dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

#include "ui/Help.h"
#include "ui/Interaction.h"
#include "ui/Placement.h"
#include "ui/Text.h"

namespace fw {

Dialog::Dialog(int dialogId, QWidget* parent) : QDialog(parent), m_dialogId(dialogId) {
    // F1 anywhere in the dialog does what its Help button does; without one, it opens the dialog's
    // topic when the help has a page for it.
    addHelpKey(*this, [this] {
        auto* help = qobject_cast<QPushButton*>(control(IdHelp));
        if (help && help->isVisible()) {
            if (help->isEnabled()) help->click();
            return true;
        }
        return m_dialogId != 0 && showHelpIfPage(helpTopicOfDialog(m_dialogId));
    });
}

Dialog::~Dialog() = default;

void Dialog::initOnce() {
    if (m_initialised) return;
    m_initialised = true;
    onInitDialog();
}

int Dialog::doModal() {
    // Every run starts afresh, as a newly created dialog window would.
    m_finished = false;
    m_result = 0;
    m_initialised = false;
    initOnce();
    if (!m_finished) {
        const int r = exec();
        if (!m_finished) {
            m_finished = true;
            m_result = r == QDialog::Rejected ? IdCancel : r;
        }
    }
    onDestroy();
    return m_result;
}

void Dialog::showModeless() {
    m_finished = false;
    m_result = 0;
    m_initialised = false;
    initOnce();
    if (m_finished)
        onDestroy();  // ended during initialisation
    else
        show();
}

void Dialog::endDialog(int result) {
    const bool wasModeless = !m_finished && isVisible() && !isModal();
    m_finished = true;
    m_result = result;
    done(result);
    if (wasModeless) onDestroy();
}

void Dialog::onDestroy() {
    // Timers die with the window.
    if (m_timers) m_timers->killAll();
}

bool Dialog::updateData(bool save) {
    DataExchange dx(*this, save);
    exchange(dx);
    return !dx.failed();
}

QPushButton* Dialog::addButton(int id, const std::string& text, bool isDefault) {
    auto* b = new QPushButton(toQ(text), this);
    b->setDefault(isDefault);
    b->setAutoDefault(isDefault);
    addControl(id, b);
    connect(b, &QPushButton::clicked, this, [this, id] {
        if (hasCommand(id))
            runCommand(id);
        else if (id == IdOk)
            onOK();
        else if (id == IdCancel)
            onCancel();
        else if (id == IdHelp)
            onHelp();
    });
    return b;
}

MessagePort& Dialog::messages() {
    if (!m_messages) m_messages = new MessagePort(this);
    return *m_messages;
}

TimerPort& Dialog::timers() {
    if (!m_timers) m_timers = new TimerPort(this, [this](unsigned id) { onTimer(id); });
    return *m_timers;
}

bool Dialog::onInitDialog() {
    updateData(false);
    return true;
}

void Dialog::onOK() {
    if (!updateData(true)) return;  // the dialog stays open on the failing control
    endDialog(IdOk);
}

void Dialog::onCancel() {
    endDialog(IdCancel);
}

void Dialog::onHelp() {
    showHelp(helpTopicOfDialog(m_dialogId));
}

void Dialog::accept() {
    onOK();
}

void Dialog::reject() {
    if (m_enterEscape) onCancel();
}

QWidget* Dialog::ownerWindow() const {
    // A parent not on screen yet (a dialog still initialising) has no place of its own: its nearest
    // shown owner stands in, else the window the user works in.
    return ownerWindowOf(parentWidget(), this);
}

void Dialog::showEvent(QShowEvent* e) {
    initOnce();
    // The window manager cuts a title wider than its window ("Activate ... ss Rights"): room for the
    // title and the title bar's buttons.
    const int titleRoom = fontMetrics().horizontalAdvance(windowTitle()) + 120;
    if (!windowTitle().isEmpty() && width() < titleRoom) resize(titleRoom, height());
    if (e->spontaneous() || testAttribute(Qt::WA_Moved)) {
        QDialog::showEvent(e);
        return;
    }
    // What QDialog does, centred on the owner that is on screen rather than on the parent; at every
    // showing, as a reused dialog (a progress window) may have another owner position each time.
    const Qt::WindowStates state = windowState();
    placeOnOwner(this, ownerWindow());
    setAttribute(Qt::WA_Moved, false);
    if (state != windowState()) setWindowState(state);
}

void Dialog::keyPressEvent(QKeyEvent* e) {
    if (!m_enterEscape &&
        (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace fw
