/*
 * Shows channels as a list of checkable rows and lets OK close the dialog when the choice passes
 * the checks. ChannelListDialog owns the rows, filters the item signals and calls the derived
 * class through rowChanged after a real change and okAllowed on OK. The autosearch dialog allows
 * several checked rows, while SingleChannelDialog makes the check boxes act like radio buttons for
 * the manual and hop dialogs. Row numbers tie everything together: the base class keeps its
 * checked and disabled states by row, and the derived classes map a row back to their channels.
 */
#include "radio-hop/ChannelDialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "radio-hop/RadioKit.h"
#include "shell/app/HelpTopics.h"
#include "ui/Interaction.h"

namespace radiohop {

namespace {
QString Noise(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%01.1f", value);
    return QString::fromLatin1(text);
}

// The text of id is used as the printf format, so its placeholders must match: at most two, both
// for doubles, near-end limit before far-end. A text with one placeholder ignores b.
std::string WithLimits(unsigned id, double a, double b = 0) {
    char text[512];
    std::snprintf(text, sizeof text, ChannelString(id).c_str(), a, b);
    return text;
}
}  // namespace

ChannelListDialog::ChannelListDialog(const char* title, unsigned helpContext, QWidget* parent)
    : QDialog(parent),
      m_note(new QLabel(this)),
      m_list(new QTreeWidget(this)),
      m_guardText(new QLabel(QString::fromStdString(ChannelString(IDS_RH_GUARD_SELECTED)), this)),
      m_guardIcon(new QLabel(this)) {
    setWindowTitle(QString::fromUtf8(title));
    m_list->setObjectName(QStringLiteral("237"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_note->setWordWrap(true);
    m_note->hide();
    m_guardText->setWordWrap(true);
    m_guardIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_note);
    auto* guard = new QHBoxLayout;
    guard->addWidget(m_guardIcon);
    guard->addWidget(m_guardText, 1);
    layout->addLayout(guard);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    // QDialog::accept is virtual, so this connection ends up in the override below and OK passes
    // through okAllowed first.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [helpContext] { fw::showHelp(helpContext); });
    layout->addWidget(buttons);
    showGuardWarning(false);
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { onItemChanged(item); });
    resize(420, 360);
}

// Appends the row and its entries in m_disabled and m_checked together, so that all three share
// one index. m_filling keeps onItemChanged quiet meanwhile, so derived constructors must set their
// selection and the guard warning themselves. A row passed as both checked and factory-disabled
// starts unchecked.
void ChannelListDialog::addRow(const QStringList& columns, bool factoryDisabled, bool guard, bool checked) {
    m_filling = true;
    auto* item = new QTreeWidgetItem(columns);
    const bool on = checked && !factoryDisabled;
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    switch (RowLookOf(factoryDisabled, guard)) {
        case RowLook::Disabled:
            for (int c = 0; c < columns.size(); ++c) item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
            // These flags stop the user's clicks, but setCheckState from code still works;
            // onItemChanged undoes that case.
            item->setFlags(item->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsSelectable));
            break;
        case RowLook::Guard:
            for (int c = 0; c < columns.size(); ++c) item->setForeground(c, QColor(255, 0, 0));
            break;
        case RowLook::Normal:
            break;
    }
    m_list->addTopLevelItem(item);
    m_disabled.push_back(factoryDisabled);
    m_checked.push_back(on);
    m_filling = false;
}

void ChannelListDialog::finishColumns(int sizedToContents) {
    for (int c = 0; c < sizedToContents && c < m_list->columnCount(); ++c) m_list->resizeColumnToContents(c);
}

void ChannelListDialog::showGuardWarning(bool show) {
    m_guardText->setVisible(show);
    m_guardIcon->setVisible(show);
}

// Asks for isHidden rather than isVisible, because a child label does not count as visible until
// the dialog itself is on screen.
bool ChannelListDialog::guardWarningShown() const {
    return !m_guardText->isHidden();
}

// Runs with m_filling off, so the change takes the same path through onItemChanged as a user's
// click. A row outside the list is ignored.
void ChannelListDialog::setRowChecked(int row, bool checked) {
    if (auto* item = m_list->topLevelItem(row)) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

bool ChannelListDialog::rowChecked(int row) const {
    auto* item = m_list->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

// The signal also fires for changes other than the check mark, so the new state is compared with
// the remembered one and equal states are dropped.
void ChannelListDialog::onItemChanged(QTreeWidgetItem* item) {
    if (m_filling) return;
    const int row = m_list->indexOfTopLevelItem(item);
    if (row < 0 || static_cast<size_t>(row) >= m_checked.size()) return;
    const bool now = item->checkState(0) == Qt::Checked;
    if (now == m_checked[static_cast<size_t>(row)]) return;
    if (m_disabled[static_cast<size_t>(row)]) {
        // A factory-disabled channel can be neither checked nor chosen.
        m_filling = true;
        item->setCheckState(0, m_checked[static_cast<size_t>(row)] ? Qt::Checked : Qt::Unchecked);
        m_filling = false;
        return;
    }
    // The new state is stored before rowChanged runs, and m_filling stays on during the call so
    // that boxes the derived class clears do not come back here. Those boxes changed unseen, so
    // m_checked is then read again from the whole list; otherwise a later click on one of them
    // could look like no change and be dropped.
    m_checked[static_cast<size_t>(row)] = now;
    m_filling = true;
    rowChanged(row, now);
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        m_checked[static_cast<size_t>(r)] = m_list->topLevelItem(r)->checkState(0) == Qt::Checked;
    m_filling = false;
}

void ChannelListDialog::accept() {
    if (okAllowed()) QDialog::accept();
}

// ---- autosearch

CPolviAutoChannel::CPolviAutoChannel(std::vector<PolviChannelEntry>& channels, QWidget* parent)
    : ChannelListDialog("Autosearch Channel Selection", tesk::help::kAutosearchChannels, parent),
      m_channels(channels) {
    list()->setHeaderLabels({QStringLiteral("Channel")});
    list()->setColumnWidth(0, 100);
    m_note->setText(QStringLiteral(
        "Select the channels which the PolviVantor outdoor unit is allowed to use for Autosearch channel selection."));
    m_note->show();
    // Rows are added in the order of m_channels, so row i is channel i; updateGuard and okAllowed
    // rely on this.
    for (const auto& c : m_channels)
        addRow({QString::fromStdString(c.text)}, c.factoryDisabled, c.guard, c.flag);
    finishColumns(1);
    // addRow raises no rowChanged, so the warning for channels checked from the start has to be
    // worked out here.
    updateGuard();
}

// The warning stays while at least one checked channel is a guard channel, so all rows are looked
// at again after every change.
void CPolviAutoChannel::updateGuard() {
    bool guard = false;
    for (size_t i = 0; i < m_channels.size(); ++i)
        if (rowChecked(static_cast<int>(i)) && m_channels[i].guard) guard = true;
    showGuardWarning(guard);
}

void CPolviAutoChannel::rowChanged(int, bool) {
    updateGuard();
}

// The flags are written back after the check for an empty choice, so Cancel or a refused OK leaves
// them as they were. A factory-disabled channel cannot be checked, so its flag becomes false on OK
// even if it came in true.
bool CPolviAutoChannel::okAllowed() {
    bool any = false;
    for (size_t i = 0; i < m_channels.size(); ++i) any = any || rowChecked(static_cast<int>(i));
    if (!any) {
        Exclaim(ChannelString(IDS_RH_NOTHING_SELECTED), this, kBoxHelp);
        return false;
    }
    for (size_t i = 0; i < m_channels.size(); ++i) m_channels[i].flag = rowChecked(static_cast<int>(i));
    return true;
}

// ---- single choice

void SingleChannelDialog::rowChanged(int row, bool checked) {
    // selectRow comes first because selectedIsGuard below reads the selection it stores. Clearing
    // the other rows does not call this method again, since onItemChanged holds m_filling during
    // the call.
    if (checked) {
        selectRow(row);
        m_made = true;
        for (int r = 0; r < list()->topLevelItemCount(); ++r)
            if (r != row) list()->topLevelItem(r)->setCheckState(0, Qt::Unchecked);
    }
    // Unchecking the one checked row leaves no choice. The index stored by selectRow stays behind,
    // so m_made must be tested before that index is used.
    bool any = false;
    for (int r = 0; r < list()->topLevelItemCount(); ++r) any = any || rowChecked(r);
    if (!any) m_made = false;
    showGuardWarning(m_made && selectedIsGuard());
}

CPolviManualChannel::CPolviManualChannel(int initial, const std::vector<PolviChannelEntry>& channels,
                                         const std::vector<double>& noise, float limit, bool connected,
                                         QWidget* parent)
    : SingleChannelDialog("Manual Channel Selection", 131289, parent),
      m_channels(channels),
      m_noise(noise),
      m_limit(limit),
      m_connected(connected),
      m_initial(initial),
      m_selected(initial) {
    list()->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Measured value (dBm)")});
    list()->setColumnWidth(0, 100);
    list()->setColumnWidth(1, 120);
    // A channel without a measurement shows 0.0, the same value okAllowed falls back to. The
    // initial channel is checked unless it is factory-disabled; then m_made is not set here and OK
    // asks for a selection.
    for (size_t i = 0; i < m_channels.size(); ++i) {
        const double n = i < m_noise.size() ? m_noise[i] : 0.0;
        const bool initialRow = static_cast<int>(i) == initial && !m_channels[i].factoryDisabled;
        addRow({QString::fromStdString(m_channels[i].text), Noise(n)}, m_channels[i].factoryDisabled,
               m_channels[i].guard, initialRow);
        if (initialRow) m_made = true;
    }
    finishColumns(1);
    showGuardWarning(m_made && selectedIsGuard());
}

void CPolviManualChannel::selectRow(int row) {
    m_selected = row;
}

// The sign is tested before the cast to size_t, since the initial index may be -1.
bool CPolviManualChannel::selectedIsGuard() const {
    return m_selected >= 0 && static_cast<size_t>(m_selected) < m_channels.size() &&
           m_channels[static_cast<size_t>(m_selected)].guard;
}

bool CPolviManualChannel::okAllowed() {
    // With no row checked, m_selected may still hold an old index, so -1 is passed on to get the
    // NothingSelected answer.
    const int sel = m_made ? m_selected : -1;
    const double noise =
        sel >= 0 && static_cast<size_t>(sel) < m_noise.size() ? m_noise[static_cast<size_t>(sel)] : 0.0;
    switch (CheckManualChoice(sel, m_initial, m_connected, m_limit, noise)) {
        case ChoiceCheck::NothingSelected:
            Exclaim(ChannelString(IDS_RH_NOTHING_SELECTED), this, kBoxHelp);
            return false;
        case ChoiceCheck::NoiseTooHigh:
            Exclaim(WithLimits(IDS_RH_NOISE_TOO_HIGH, m_limit), this, kBoxHelp);
            return false;
        case ChoiceCheck::Accept:
            break;
    }
    return true;
}

// m_rowFar is computed from m_align, and members are initialised in declaration order, so the
// class must declare m_align before m_rowFar.
CLumoHopChannel::CLumoHopChannel(float nearLimit, float farLimit, int initialNear,
                                 const std::vector<PolviHopChannelEntry>& nearList,
                                 const std::vector<PolviHopChannelEntry>& farList, QWidget* parent)
    : SingleChannelDialog("Manual Channel Selection", 131289, parent),
      m_near(nearList),
      m_far(farList),
      m_nearLimit(nearLimit),
      m_farLimit(farLimit),
      m_initialNear(initialNear),
      m_align(AlignHopLists(nearList, farList, initialNear)),
      m_rowFar(HopRowFarIndexes(nearList, farList, m_align)),
      m_selNear(initialNear),
      m_selFar(-1) {
    list()->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Noise near-end (dBm)"),
                             QStringLiteral("Noise far-end (dBm)")});
    list()->setColumnWidth(0, 100);
    list()->setColumnWidth(1, 120);
    list()->setColumnWidth(2, 120);
    for (int i = 0; i < m_align.rows; ++i) {
        const auto& n = m_near[static_cast<size_t>(m_align.nearOffset + i)];
        const int farIndex = m_rowFar[static_cast<size_t>(i)];
        // A frequency the far end lacks cannot be the hop's: its row is shown but cannot be chosen.
        const PolviHopChannelEntry* f = farIndex >= 0 ? &m_far[static_cast<size_t>(farIndex)] : nullptr;
        // A hop needs the channel at both ends, so a factory-disabled entry at either end disables
        // the row.
        const bool disabled = n.factoryDisabled || !f || f->factoryDisabled;
        // Rows count from nearOffset: with an offset of 2 and an initial near index of 3, row 1
        // starts checked.
        const bool initialRow = m_align.nearOffset + i == initialNear && !disabled;
        addRow({QString::fromStdString(n.text), Noise(n.noise), f ? Noise(f->noise) : QString()}, disabled,
               n.guard || (f && f->guard), initialRow);
        if (initialRow) {
            m_made = true;
            m_selFar = farIndex;
        }
    }
    // The initial channel may have no row or a disabled one. Both indexes are then cleared so that
    // they do not name a channel that is not checked.
    if (!m_made) m_selNear = m_selFar = -1;
    finishColumns(1);
    showGuardWarning(m_made && selectedIsGuard());
}

// Turns a row into indexes of the two lists. With nearOffset 2, row 1 is near channel 3, while its
// far index comes from m_rowFar because the far list need not run in step.
void CLumoHopChannel::selectRow(int row) {
    m_selNear = m_align.nearOffset + row;
    m_selFar = m_rowFar[static_cast<size_t>(row)];
}

// A guard channel at either end is enough for the warning, matching the way the row was coloured.
bool CLumoHopChannel::selectedIsGuard() const {
    const bool nearGuard = m_selNear >= 0 && static_cast<size_t>(m_selNear) < m_near.size() &&
                           m_near[static_cast<size_t>(m_selNear)].guard;
    const bool farGuard = m_selFar >= 0 && static_cast<size_t>(m_selFar) < m_far.size() &&
                          m_far[static_cast<size_t>(m_selFar)].guard;
    return nearGuard || farGuard;
}

// Gives -1 for both ends when no row is checked, so callers must test for that before indexing.
void CLumoHopChannel::GetSelection(int& nearIndex, int& farIndex) const {
    nearIndex = m_made ? m_selNear : -1;
    farIndex = m_made ? m_selFar : -1;
}

bool CLumoHopChannel::okAllowed() {
    int n = -1, f = -1;
    GetSelection(n, f);
    const float nearNoise = n >= 0 ? m_near[static_cast<size_t>(n)].noise : 0.0f;
    const float farNoise = f >= 0 ? m_far[static_cast<size_t>(f)].noise : 0.0f;
    switch (CheckHopChoice(n, m_initialNear, m_nearLimit, m_farLimit, nearNoise, farNoise)) {
        case ChoiceCheck::NothingSelected:
            Exclaim(ChannelString(IDS_RH_NOTHING_SELECTED), this, kBoxHelp);
            return false;
        case ChoiceCheck::NoiseTooHigh:
            Exclaim(WithLimits(IDS_RH_HOP_NOISE_TOO_HIGH, m_nearLimit, m_farLimit), this, kBoxHelp);
            return false;
        case ChoiceCheck::Accept:
            break;
    }
    return true;
}

}  // namespace radiohop
