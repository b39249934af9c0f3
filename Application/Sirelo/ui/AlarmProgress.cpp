/*
 * Shows a worker's text and progress in a small window by polling a shared CAlarmProgressState.
 * Both ways of showing it store a pointer to the state first; the window then copies the values
 * once at start and again on each timer tick. It closes when the state reports the end or the user
 * cancels. The state is not owned here and must outlive the window's use of it.
 */
#include "AlarmProgress.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "SireloStrings.h"
#include "ui/Interaction.h"

namespace sirelo {

namespace {
constexpr unsigned kCopyTimer = 9001;
}

CAlarmProgress::CAlarmProgress(QWidget* parent) : fw::Dialog(9, parent) {
    setWindowTitle(QStringLiteral("Reading..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* grid = new QGridLayout(this);
    m_animation = new QLabel(this);
    m_animation->setAlignment(Qt::AlignCenter);
    m_animation->setMinimumHeight(52);
    // The whole text, wrapped: the alarm's name and its unit both matter.
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setMinimumHeight(m_text->fontMetrics().lineSpacing() * 3);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    // An empty range makes Qt show a busy bar until the first text brings real numbers.
    m_bar->setRange(0, 0);
    grid->addWidget(m_animation, 0, 0, 1, 2);
    grid->addWidget(m_text, 1, 0, 1, 2);
    grid->addWidget(m_bar, 2, 0);
    addControl(9000, m_animation);
    addControl(9002, m_text);
    addControl(9003, m_bar);
    m_cancel = addButton(9004, "Cancel");
    onCommand(9004, [this] { onCancel(); });
    grid->addWidget(m_cancel, 2, 1);
    setMinimumWidth(520);
    resize(520, 170);
}

void CAlarmProgress::RunModal(CAlarmProgressState& state) {
    m_state = &state;
    // A worker that failed at once has finished before the window exists: nothing to show then.
    if (state.IsFinished()) return;
    doModal();
}

void CAlarmProgress::ShowFor(CAlarmProgressState& state) {
    m_state = &state;
    showModeless();
}

bool CAlarmProgress::onInitDialog() {
    fw::Dialog::onInitDialog();
    m_animation->setText(QStringLiteral("\u25cf\u25cb\u25cb"));
    Copy();
    m_timerId = timers().setTimer(kCopyTimer, 1);
    if (m_timerId == 0) {
        fw::interaction().message("Cannot create Windows Timer");
        // Without its timer the window would never see the worker end: leave it to the worker alone.
        endDialog(fw::IdOk);
        return false;
    }
    m_cancel->setEnabled(true);
    const std::string& caption = SireloString(25008);
    if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
    return true;
}

void CAlarmProgress::onTimer(unsigned) {
    static const char* const frames[] = {"\u25cf\u25cb\u25cb", "\u25cb\u25cf\u25cb", "\u25cb\u25cb\u25cf"};
    // The picture moves on every 200 ticks: tick 200 shows frame 1, tick 400 frame 2 and tick 600
    // frame 0 again.
    if (++m_frame % 200 == 0) m_animation->setText(QString::fromUtf8(frames[(m_frame / 200) % 3]));
    Copy();
}

void CAlarmProgress::Copy() {
    if (!m_state) return;
    // Read first: once the worker has finished, the values below are its last ones.
    const bool finished = m_state->IsFinished();
    const int range = m_state->Range();
    const int position = m_state->Position();
    std::string text;
    // The bar moves only along with a newly taken text.
    if (m_state->TakeText(text)) {
        const QString q = QString::fromStdString(text);
        if (m_text->text() != q) m_text->setText(q);
        m_bar->setRange(0, range);
        // QProgressBar ignores a value outside its range, so it is clamped: 12 of 10 shows as 10,
        // and -1 as 0.
        m_bar->setValue(position < 0 ? 0 : (position > range ? range : position));
    }
    if (finished) CloseProgress();
}

void CAlarmProgress::onCancel() {
    // The window closes right after this request, without waiting for the worker to end.
    if (m_state) m_state->Cancel();
    CloseProgress();
}

void CAlarmProgress::CloseProgress() {
    // Keeps a second call from ending the dialog twice. A cancel also ends with IdOk, so the
    // dialog's result does not tell the two apart.
    if (isFinished()) return;
    timers().killAll();
    endDialog(fw::IdOk);
}

}  // namespace sirelo
