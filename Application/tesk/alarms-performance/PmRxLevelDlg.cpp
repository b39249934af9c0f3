/*
 * Shows the RX-level monitoring values of one radio unit in a modal dialog and lets the user reset
 * the node's monitoring period. Both node commands run through the dialog's reader: a worker
 * lambda fills a shared RxLevelRead, then a completion lambda updates the title, the list and the
 * buttons. Refresh replaces the rows only when the reply parses. A successful Reset starts a
 * single-shot wait, and the Refresh at its end shows the new period. Until then the reset's record
 * stays pending, so that closing the dialog can still report what became of it.
 */
#include "alarms-performance/PmRxLevelDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>
#include <memory>

#include "CfgItems/CfgVoid.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "alarms-performance/core/PmRxLevel.h"
#include "ovra/OvraCore.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/NodeTimeHandler.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/OpsSeams.h"
#include "ui/Interaction.h"

namespace {

constexpr unsigned kGetValuesItem = 20554;  // "k:7,1,400,0"
constexpr unsigned kResetItem = 20553;      // "k:7,1,400,1"

// Passed to PmRxLevelRows as its time formatter. The 64-bit milliseconds go to the handler as low
// word, then high word: 0x100000005 becomes 5 and 1.
std::string localTime(std::uint64_t ms) {
    std::string out;
    CNodeTimeHandler handler;
    return handler.Format(out, 3, static_cast<std::uint32_t>(ms), static_cast<std::uint32_t>(ms >> 32));
}

}  // namespace

// Held by shared_ptr in both lambdas of a command, so neither depends on the other's lifetime. The
// worker writes it and the completion reads it afterwards; for a reset the dialog keeps a third
// reference.
struct CRXLevelMonitoringDialog::RxLevelRead {
    long result = 0;
    std::string error;
    std::vector<std::uint8_t> reply;
};

// What a reset whose answer the closed dialog could no longer show came to.
std::string PmRxLevelResetOutcomeText(const std::string& radio, long result, bool silent, const std::string& error) {
    // The order of the tests matters: success, then a command that never left, then one whose
    // answer is unknown, and only then a definite failure. The silent flag affects only the
    // unknown case and the error text only the last. With an empty radio name a result of 0 ends
    // in "The RX-level monitoring was reset."
    const std::string what = "The RX-level monitoring" + (radio.empty() ? std::string() : " of " + radio);
    const std::string head = "The RX-level monitoring window was closed before it could show what its reset came to. ";
    if (result >= 0) return head + what + " was reset.";
    if (QelIsNotSent(result)) return head + "The reset was not sent: " + what + " was not reset.";
    if (QelIsUnconfirmedWrite(result))
        return head + (silent ? "The node does not answer. " : "The wait for the node's answer ended with the window. ") + what +
               " may have been reset or not.";
    return head + what + " could not be reset." + (error.empty() ? std::string() : "\n\n" + error);
}

CRXLevelMonitoringDialog::CRXLevelMonitoringDialog(int unit, QWidget* parent)
    : QDialog(parent), m_nUnit(unit), m_reader(this) {
    // Named by its radio: the same window may be open for another radio of the node.
    std::string radio;
    CTeskApp* app = AfxGetTeskApp();
    // Without a model, or when the lookup fails, the name is emptied so that the title and the
    // later reset message simply leave it out.
    if (CQel* model = app ? app->GetModel() : nullptr; !model || model->QueryFeLongTypeName(unit, radio) < 0)
        radio.clear();
    m_radio = radio;
    m_title = "RX-Level Monitoring" + (radio.empty() ? "" : " - " + radio);
    setWindowTitle(QString::fromLatin1(m_title.c_str()));
    auto* layout = new QVBoxLayout(this);
    m_pList = new QTreeWidget(this);
    m_pList->setRootIsDecorated(false);
    m_pList->setHeaderLabels({"Item", "Value"});
    m_pList->setColumnWidth(0, 150);
    m_pList->setColumnWidth(1, 40);
    layout->addWidget(m_pList);
    auto* row = new QHBoxLayout;
    auto* reset = m_pReset = new QPushButton("&Reset", this);
    auto* refresh = m_pRefresh = new QPushButton("Re&fresh", this);
    auto* close = new QPushButton("Close", this);
    row->addWidget(reset);
    row->addWidget(refresh);
    row->addStretch();
    // A read that waits on the node shows so, with its Cancel.
    row->addWidget(m_reader.Indicator(this));
    row->addWidget(close);
    row->addWidget(tesk::help::addHelp(*this, tesk::help::kRxLevelMonitoring));
    layout->addLayout(row);
    QObject::connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
    QObject::connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    QObject::connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Owned by the dialog and started only by a reset that succeeded; each start gives one call of
    // OnResetWaitOver.
    m_pResetTimer = new QTimer(this);
    m_pResetTimer->setSingleShot(true);
    m_pResetTimer->setInterval(kResetWaitMs);
    QObject::connect(m_pResetTimer, &QTimer::timeout, this, [this] { OnResetWaitOver(); });
    resize(440, 220);
    // Comes last because a read that starts greys the two buttons and its completion fills the
    // list, so all of them must exist by now.
    Refresh();
}

// The timer stops first so that no new read can begin, and the reader stops before the pending
// result is looked at, because the worker writes that result.
CRXLevelMonitoringDialog::~CRXLevelMonitoringDialog() {
    m_pResetTimer->stop();
    m_reader.Stop();
    // The reset's answer came back, or its wait ended, with nobody left to show it: the main window
    // says it once the dialog is gone.
    if (std::shared_ptr<RxLevelRead> reset = std::move(m_pendingReset)) {
        // Composed now, while the radio name and the reader still exist. The queued lambda
        // captures only the finished text and is tied to the application object, so it outlives
        // the dialog.
        const std::string text = PmRxLevelResetOutcomeText(m_radio, reset->result, m_reader.NodeSilent(), reset->error);
        QTimer::singleShot(0, qApp, [text] { fw::interaction().message(text, fw::kIconExclamation); });
    }
}

// The worker captures the link, the unit and the record by value and touches no widget. A missing
// link gives result -1 and so takes the same path as a failed read.
void CRXLevelMonitoringDialog::Refresh() {
    CTeskApp* app = AfxGetTeskApp();
    COvraCore* link = app ? app->GetCommCore() : nullptr;
    auto read = std::make_shared<RxLevelRead>();
    const int unit = m_nUnit;
    const bool started = m_reader.Start(
        [link, unit, read] {
            if (!link) {
                read->result = -1;
                return;
            }
            CCfgVoid item(kGetValuesItem, nullptr);
            std::string command;
            // The link frames the command itself: no closing CR.
            item.GetFenkReadCmd(command);
            std::array<BYTE, 4096> reply{};
            // Goes in as the buffer's capacity and comes back as the length of the reply.
            int length = static_cast<int>(reply.size());
            COvraFenkCSError error;
            read->result = link->SendMenuCommand(unit, reinterpret_cast<const BYTE*>(command.data()),
                                                 static_cast<int>(command.size()), reply.data(), &length, 1, -1, -1,
                                                 -1, -1, &error, CString());
            read->error = error.GetErrorText();
            // A negative length counts as 0, since an end before the beginning would be an invalid
            // range.
            read->reply.assign(reply.begin(), reply.begin() + std::max(length, 0));
        },
        [this, read] {
            fw::interaction().endWaitCursor();
            ShowBusy(false);
            // The link hands a refusal back as an answer ('?', '!', '#'): it is the node's no, not a cable fault.
            const std::string refusal = QelRefusalText(read->result);
            // A refusal is tested as well as the sign because it can arrive with a result that is
            // not negative.
            if (read->result < 0 || !refusal.empty()) {
                // The list keeps the last values; the title says they are not this read's.
                ShowReadState(m_reader.Cancelled() ? " - read cancelled" : " - read failed");
                const std::string failure = m_reader.FailureText(
                    refusal.empty() ? "The RX-level monitoring information could not be read. Check the cable and "
                                      "any connection settings.\n\n Fenk error message is: " +
                                          read->error
                                    : "The node refused to give the RX-level monitoring information (" + refusal +
                                          ").");
                // An empty text means there is nothing to tell in a message box; the title alone
                // then shows the state.
                if (!failure.empty()) fw::interaction().message(failure, fw::kIconExclamation);
                return;
            }
            // The last byte is left out: a reply of 10 bytes is parsed as 9. The size is cast
            // before the subtraction, so an empty reply gives -1 instead of wrapping to a huge
            // unsigned number.
            const bool parsed = ParseRxLevelReply(read->reply.data(), static_cast<int>(read->reply.size()) - 1);
            // A good read also clears what an earlier failure or an unconfirmed reset left in the
            // title.
            ShowReadState(parsed ? "" : " - read failed");
            if (!parsed)
                fw::interaction().message("Network element returned incorrect format for RX-level data",
                                          fw::kIconExclamation);
        });
    // The wait cursor begins only for a command that started, which pairs it with the
    // endWaitCursor in the completion.
    if (started) {
        fw::interaction().beginWaitCursor();
        ShowBusy(true);
    }
}

// Runs like Refresh, but a success shows nothing at once: it starts the wait timer, and the read
// that follows brings the new values.
void CRXLevelMonitoringDialog::Reset() {
    CTeskApp* app = AfxGetTeskApp();
    COvraCore* link = app ? app->GetCommCore() : nullptr;
    auto read = std::make_shared<RxLevelRead>();
    const int unit = m_nUnit;
    const bool started = m_reader.Start(
        [link, unit, read] {
            CCfgVoid item(kResetItem, nullptr);
            std::array<char, 4096> buffer{};
            read->result = link ? item.ReadFromNode(link, buffer.data(), static_cast<int>(buffer.size()),
                                                    static_cast<unsigned>(unit))
                                : -1;
            item.GetErrorText(read->error);
        },
        [this, read] {
            // A reset the node took is said by the read after the wait; until then closing says it.
            if (read->result < 0) m_pendingReset.reset();
            fw::interaction().endWaitCursor();
            ShowBusy(false);
            // Decided before the general failure, whose text says the reset did not happen; here
            // that is not known.
            if (QelIsUnconfirmedWrite(read->result)) {
                // The reset went out and its answer never came: the node may have started a new period.
                ShowReadState(" - may have been reset");
                const std::string why = m_reader.Cancelled()    ? "The wait for the node's answer was cancelled. "
                                        : m_reader.NodeSilent() ? "The node does not answer. "
                                                                : "";
                fw::interaction().message(why +
                                              "The RX-level monitoring may have been reset or not. Refresh "
                                              "reads the node's current period.",
                                          fw::kIconExclamation);
                return;
            }
            // The title stays as it was, because the rows still belong to the last read.
            if (read->result < 0) {
                const std::string failure =
                    m_reader.FailureText("The RX-level monitoring could not be reset.\n\n" + read->error);
                if (!failure.empty()) fw::interaction().message(failure, fw::kIconExclamation);
                return;
            }
            // The unit needs a moment before its new period has values.
            m_pResetTimer->start();
        });
    if (started) {
        // From here until the failure branch or OnResetWaitOver drops it, the destructor will
        // report this reset.
        m_pendingReset = read;
        fw::interaction().beginWaitCursor();
        ShowBusy(true);
    }
}

// The focused button is noted before the greying, as Qt moves the focus away from a disabled
// widget. It gets the focus back only after being enabled again, because a disabled widget cannot
// take it. With the focus elsewhere nothing is noted and the focus is left alone.
void CRXLevelMonitoringDialog::ShowBusy(bool busy) {
    // One command at a time: a button pressed while one waits would do nothing.
    if (busy) m_pRefocus = focusWidget() == m_pReset || focusWidget() == m_pRefresh ? focusWidget() : nullptr;
    m_pReset->setEnabled(!busy);
    m_pRefresh->setEnabled(!busy);
    // The keyboard stays on the button the user pressed, not on Close where greying moved it.
    if (!busy && m_pRefocus) m_pRefocus->setFocus();
}

// The state is added to the fixed base title, not to the current one, so states replace each other
// instead of piling up; an empty state restores the plain title.
void CRXLevelMonitoringDialog::ShowReadState(const std::string& state) {
    setWindowTitle(QString::fromLatin1((m_title + state).c_str()));
}

void CRXLevelMonitoringDialog::OnResetWaitOver() {
    // Dropped before the read starts: from now on the read shows the outcome, and closing need not
    // mention the reset.
    m_pendingReset.reset();
    Refresh();
}

// Parses into a local value first and clears the list only on success, so a malformed reply leaves
// the earlier rows in place. The new items belong to the list, and the next clear deletes them.
bool CRXLevelMonitoringDialog::ParseRxLevelReply(const std::uint8_t* reply, int length) {
    PmRxLevelValues values;
    if (!PmParseRxLevelReply(reply, length, values)) return false;
    m_pList->clear();
    for (const PmRxLevelRow& r : PmRxLevelRows(values, &localTime))
        new QTreeWidgetItem(m_pList, QStringList{QString::fromLatin1(r.item.c_str()), QString::fromLatin1(r.value.c_str())});
    m_pList->resizeColumnToContents(0);
    m_pList->resizeColumnToContents(1);
    return true;
}

void tesk::installPmRxLevelTool() {
    toolSeams().rxLevelMonitoring = [](CapwFrameWnd& frame, int unit) {
        // Lives on the stack for the length of the modal run, so its destructor, which queues the
        // message about a pending reset, runs as soon as exec returns.
        CRXLevelMonitoringDialog dlg(unit, &frame);
        dlg.exec();
    };
}
