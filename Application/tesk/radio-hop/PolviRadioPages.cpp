/*
 * Builds and runs two settings pages of an outdoor radio unit, one for its radio mode, hop end,
 * channel and hop id, the other for its channel spacing. On the first page, activation scans the
 * radio once and fills the controls; the two channel dialogs load the channel table; onApply
 * judges the edits; onOK sends the items and then runs the mode sequence. The steps share the last
 * known radio mode in m_radioState, the mode to go back to in m_modeToRestore, and flags for what
 * the user chose. On the spacing page, the change goes out through its Activate button, which
 * restarts the unit and has its unedited items read again.
 */
#include "radio-hop/PolviRadioPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <cstdio>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "node-settings/CallActor.h"
#include "node-settings/NodeSettingsEnv.h"
#include "radio-hop/ChannelDialogs.h"
#include "radio-hop/HopKit.h"
#include "radio-hop/PolviRules.h"
#include "radio-hop/RadioKit.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/CfgCtrl.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/Interaction.h"
#include "ui/Text.h"
#include "units/ChannelDB.h"
#include "units/LumoFe.h"

using namespace radiohop;
using tesk::cfgPageEnvironment;
using tesk::Link;

namespace radiohop {
// Wraps the work in an actor and runs it through a progress runner, returning the runner's result.
// The actor's callable uses the runner's dialog, so the runner is declared first and outlives it.
// Failure lines are appended to reasons, so a caller can collect those of several runs in one
// string.
long RunOnWorker(int captionId, bool allowCancel, const std::function<long(CQelProgressInfo&)>& work,
                 QWidget* parent, std::string* reasons) {
    CPrgs runner(captionId, !allowCancel, parent);
    CCallActor actor([&] { return work(runner.GetDialog()); });
    runner.SetActor(&actor);
    const long r = runner.Send();
    if (reasons) *reasons += FailureLines(actor);
    return r;
}

// Gives one line for each failed command, each starting with a line break, as in "\nName: reason".
// An empty reason from the command falls back to the text for its error code, and if that is empty
// too the name stands alone.
std::string FailureLines(const CQelProgressActor& actor) {
    std::string text;
    for (const auto& f : actor.GetFailureList()) {
        std::string name, reason;
        f->GetCommandName(name);
        f->GetFenkError(reason);
        if (reason.empty()) reason = QelRefusalText(f->GetErrorCode());
        text += "\n" + name + (reason.empty() ? std::string() : ": " + reason);
    }
    return text;
}

// Lines made by FailureLines already start with a line break, so the one added here leaves an
// empty line between the message and the reasons. Without reasons the message is returned
// unchanged.
std::string WithReasons(const std::string& message, const std::string& lines) {
    return lines.empty() ? message : message + "\n" + lines;
}
}  // namespace radiohop

namespace {
// The position in this array is the mode number used throughout the page: the index in the visible
// mode list, m_radioState and the argument of SetMode. Reordering the texts would therefore change
// which mode is sent.
const char* const kModes[] = {"Operating (TDD)", "Receiving only (RX)", "Forced transmit (TX)",
                              "Commissioning (COMM)"};

std::string ValueText(CCfgObject* item) {
    return item ? ItemText(item) : std::string();
}

void ConfigFailure(const std::string& reason, QWidget* parent) {
    Stop(PolviConfigFailure(reason), parent);
}

// Marks the unit's items that hold no unsent edit as unread, so the next activation reads what the
// node holds now; edits and the other units' items are left alone.
void ForgetUnreadOfUnit(CPrgsCfgActor* actor, unsigned unit) {
    if (!actor) return;
    for (const CPrgsCfgObject& e : actor->Entries())
        if (e.m_pItem && e.m_nUnit == static_cast<int>(unit) && !e.m_pItem->IsModified()) e.m_pItem->ForgetRead();
}
}  // namespace

// Creates all the widgets first and binds configuration items only if the unit turns out to be a
// CQelLumoFe. Otherwise m_pFe, the spacing and the channel count stay null, which is why the other
// methods test for them.
CPolviOU1BPage1::CPolviOU1BPage1(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CRhBinderPage(172, sheetRunner, sheetActor), m_nUnit(unit) {
    setTitle("Radio");
    auto* grid = new QGridLayout(this);
    int row = 0;
    auto add = [&](const char* label, int id, QWidget* w, QWidget* extra = nullptr) {
        addControl(id, w);
        auto* l = new QLabel(QString::fromUtf8(label), this);
        l->setBuddy(w);
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row, 1);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
    };
    // This hidden combo is bound to the mode item, while the visible list below is bound to
    // nothing. Choosing a mode in the list therefore edits no item; the choice reaches the radio
    // through the mode sequence in onOK.
    auto* modeItem = new QComboBox(this);
    modeItem->hide();
    addControl(kModeItem, modeItem);
    auto* modes = new QComboBox(this);
    for (const char* m : kModes) modes->addItem(QString::fromUtf8(m));
    add("&Transmitter mode:", kModeList, modes);
    add("Current hop end mode:", kCurrentHopEnd, new QLabel(this));
    add("&Hop end mode:", kHopEnd, new QComboBox(this));
    auto* sync = new QCheckBox(QStringLiteral("Active s&ynchronisation"), this);
    addControl(kActiveSync, sync);
    grid->addWidget(sync, row++, 1);
    // The hidden edit holds the channel number that is bound and stored; the read-only field below
    // only shows a text for it, such as its frequency.
    auto* channel = new QLineEdit(this);
    channel->hide();
    addControl(kChannel, channel);
    auto* freq = new QLineEdit(this);
    freq->setReadOnly(true);
    auto* setChannel = new QPushButton(QStringLiteral("&Set Channel"), this);
    addControl(kSetChannel, setChannel);
    add("Transmission channel:", kFreqText, freq, setChannel);
    auto* allowed = new QPushButton(QStringLiteral("A&llowed Channels"), this);
    addControl(kAllowed, allowed);
    add("Hop &ID:", kHopId, new QLineEdit(this), allowed);
    add("I&nterleave status:", kInterleave, new QComboBox(this));
    auto* manual = new QRadioButton(QStringLiteral("&Manual channel selection"), this);
    auto* autosearch = new QRadioButton(QStringLiteral("&Autosearch"), this);
    addControl(kManual, manual);
    addControl(kAuto, autosearch);
    manual->setChecked(true);
    grid->addWidget(manual, row, 1);
    grid->addWidget(autosearch, row++, 2);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* guard = new QLabel(fw::toQ(ChannelString(IDS_RH_GUARD_SELECTED)), this);
    guard->setWordWrap(true);
    addControl(kGuardIcon, icon);
    addControl(kGuardText, guard);
    grid->addWidget(icon, row, 0);
    grid->addWidget(guard, row++, 1, 1, 2);
    grid->setRowStretch(row, 1);

    connect(modeItem, qOverload<int>(&QComboBox::activated), this, [this] { CopyModeToList(); });
    // currentIndexChanged also fires when code changes the index, so the controls follow both
    // kinds of change. The activated signal connected below fires for the user's choice only, so
    // filling the list does not set m_modeChosen.
    connect(modes, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdateControls(); });
    // A mode the user chose is no value of an earlier read.
    connect(modes, qOverload<int>(&QComboBox::activated), this,
            [this] {
                m_modeChosen = true;
                CfgCtrlShowItemStale(control<QWidget>(kModeList), nullptr);
            });
    connect(control<QComboBox>(kHopEnd), qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { UpdateControls(); });
    // The user's choice of a slave end turns synchronisation off; the box otherwise shows what the
    // node gave (or its not-read look), also while the hop end list is filled.
    connect(control<QComboBox>(kHopEnd), qOverload<int>(&QComboBox::activated), this, [this] {
        if (!HopEndMaster()) checkButton(kActiveSync, 0);
        UpdateControls();
    });
    connect(manual, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(autosearch, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(channel, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(setChannel, &QPushButton::clicked, this, [this] { OnSetChannel(); });
    connect(allowed, &QPushButton::clicked, this, [this] { OnAllowedChannels(); });

    m_pFe = dynamic_cast<CQelLumoFe*>(FindUnit(unit));
    if (!m_pFe) return;
    // The hop end combo edits this page-owned copy and not the registered model item. The copy can
    // show a simplified value, and the model keeps what the node gave until onOK hands the edit
    // over.
    m_hopEndCopy = std::make_unique<CCfgList>(10137u, 20401u, nullptr, false);
    m_spacing = std::make_unique<CCfgList>(20460u, 20462u, nullptr, false);
    m_channelCount = std::make_unique<CCfgInt>(20288u, nullptr);
    // The order fixes the meaning of m_items for the whole page: 0 mode, 1 channel, 2 hop id, 3
    // interleave, 4 synchronisation. The bindings below and the checks in onApply and onOK rely on
    // these positions.
    const unsigned guids[] = {1134, 1137, 1138, 1139, 1141};
    for (int i = 0; i < 5; ++i) m_items[i] = RegisterItem(unit, guids[i]);
    BindItem<CCfgCtrlCombo>(kModeItem, m_items[0]);
    BindItem<CCfgCtrlInt>(kChannel, m_items[1]);
    BindItem<CCfgCtrlUInt>(kHopId, m_items[2]);
    BindItem<CCfgCtrlCombo>(kInterleave, m_items[3]);
    BindItem<CCfgCtrlCheck>(kActiveSync, m_items[4]);
    BindItem<CCfgCtrlCombo>(kHopEnd, m_hopEndCopy.get());
    Register(m_hopEndCopy.get(), unit);
    m_hopEndModel = dynamic_cast<CCfgList*>(RegisterItem(unit, 1136));
    Register(m_spacing.get(), unit);
    Register(m_channelCount.get(), unit);
}

CPolviOU1BPage1::~CPolviOU1BPage1() {
    // Offline, m_channelData only marks the ten labels ReadChannelList makes up itself, for which
    // the unit object was asked to create nothing, so there is nothing to destroy then.
    if (m_pFe && Connected() && m_channelData) m_pFe->DestroyChannelData();
}

bool CPolviOU1BPage1::Live() const {
    return Connected() && m_pFe;
}

// Entries can be null, for instance when the unit was not found, so callers test each one before
// using it.
std::vector<CCfgObject*> CPolviOU1BPage1::PageItems() const {
    std::vector<CCfgObject*> items(std::begin(m_items), std::end(m_items));
    items.insert(items.end(), {m_hopEndCopy.get(), m_hopEndModel, m_spacing.get(), m_channelCount.get()});
    return items;
}

void CPolviOU1BPage1::ScanState() {
    // Starts as 1, receiving only, so a scan that returns without writing a state gives the same
    // result as a failed one.
    unsigned state = 1;
    const long r = RunOnWorker(-1, true, [&](CQelProgressInfo& p) { return m_pFe->ScanRadioState(Link(), state, &p); },
                               this);
    m_radioState = r < 0 ? 1 : state;
}

// An empty selection counts as 1, receiving only. A caller that must tell this from a real choice
// of that mode has to ask ModeShownNotRead as well.
int CPolviOU1BPage1::GetSelectedMode() const {
    const int i = control<QComboBox>(kModeList)->currentIndex();
    return i < 0 ? 1 : i;
}

// Only attribute 1 counts as master. ShowHopEndMode shows the node's value 2 as 1 in the copy, so
// a node holding either value is treated as a master here.
bool CPolviOU1BPage1::HopEndMaster() const {
    return ComboAttr(Binder(kHopEnd)) == 1;
}

void CPolviOU1BPage1::CopyModeToList() {
    auto* list = control<QComboBox>(kModeList);
    if (ValueUnread(m_items[0])) {
        // A mode the node never gave is shown not read, not as the list's first mode.
        list->setCurrentIndex(-1);
        list->setPlaceholderText(QString::fromLatin1(kCfgCtrlNotReadText));
    } else {
        const int i = ComboAttr(Binder(kModeItem));
        // An attribute outside the four known modes falls back to receiving only: 3 selects
        // Commissioning, while 5 or -1 selects index 1.
        list->setCurrentIndex(i >= 0 && i <= 3 ? i : 1);
    }
    CfgCtrlShowItemStale(list, m_items[0]);
    // Called explicitly because the list emits no index change when the new index equals the old
    // one.
    UpdateControls();
}

// True once the node gave a channel or the user picked one in the Set Channel dialog. onApply and
// onOK send the page's values to a connected unit only when this holds.
bool CPolviOU1BPage1::ChannelKnown() const {
    return m_items[1] && (m_items[1]->IsReadAlready() || m_channelSet);
}

bool CPolviOU1BPage1::ModeShownNotRead() const {
    return control<QComboBox>(kModeList)->currentIndex() < 0;
}

// Picks the text for the channel item: the not-read text, the bare number when no channel table is
// loaded, or the frequency. The frequency text is kept with its channel in m_textChannel, so
// showing the same channel again costs no request to the node.
void CPolviOU1BPage1::ShowChannelText(bool mayRead) {
    if (ValueUnread(m_items[1])) {
        // No channel from the node: no frequency of the default channel shown as the node's.
        ShowItemText(*this, kFreqText, kCfgCtrlNotReadText, nullptr);
        m_textChannel.reset();
        return;
    }
    const long channel = m_items[1] ? static_cast<CCfgInt*>(m_items[1])->GetValue() : 0;
    if (!Connected() || !m_channelData) {
        ShowItemText(*this, kFreqText, ValueText(m_items[1]) + " (No freq.)", m_items[1]);
        return;
    }
    // The frequency is read once per channel shown, and never after a send.
    if (m_textChannel != channel && !mayRead) {
        // This substitute is remembered for the channel like a real frequency, so later calls keep
        // showing it even when they may read. It goes when another channel is shown or onSetActive
        // clears m_textChannel.
        m_channelText = "Channel " + ValueText(m_items[1]) + " (frequency not read)";
        m_textChannel = channel;
    } else if (m_textChannel != channel) {
        // A temporary item reads the frequency with the channel number as parameter, so it is
        // neither registered with the page nor sent with it. If the read fails, the text names the
        // channel and says its frequency was not read.
        CCfgInt frequency(20258u, nullptr);
        const long r = RunOnWorker(-1, true, [&](CQelProgressInfo&) {
            std::vector<char> buffer(4096);
            return frequency.ReadOnceFromNode(Link(), buffer.data(), 4096, m_nUnit, static_cast<unsigned>(channel),
                                              CFG_NO_PARAM);
        }, this);
        m_channelText = r >= 0 ? ChannelText(frequency.GetValue())
                               : "Channel " + ValueText(m_items[1]) + " (frequency not read)";
        m_textChannel = channel;
    }
    // The channel may be the node's from an earlier read: its frequency is that read's too.
    ShowItemText(*this, kFreqText, m_channelText, m_items[1]);
}

// Shows the model and not the copy the user edits, so an unsent hop end choice does not appear as
// the current one. Callers make sure that m_hopEndModel exists.
void CPolviOU1BPage1::ShowCurrentHopEnd() {
    std::string text;
    if (ValueUnread(m_hopEndModel))
        ShowItemText(*this, kCurrentHopEnd, kCfgCtrlNotReadText, nullptr);
    else if (m_hopEndModel->TranslateFenkAttrToString(m_hopEndModel->GetFenkAttr(), text))
        ShowItemText(*this, kCurrentHopEnd, text, m_hopEndModel);
}

// Redraws the texts that no bound item fills by itself, and passes afterRead on as leave to ask
// the node for a frequency. With item channel 3 and 7 picked in the dialog, 7 differs from 3 and
// the dialog's text stays; once 7 is stored in the item the two agree and the text follows the
// item again.
void CPolviOU1BPage1::ShowOwnFilledValues(bool afterRead) {
    if (!m_pFe) return;
    // A channel or a mode the user chose and the node has not got stays as the user chose it.
    const bool channelChosen =
        m_allowedChanged || (m_channelSet && m_items[1] && itemInt(kChannel) != static_cast<CCfgInt*>(m_items[1])->GetValue());
    if (!channelChosen) ShowChannelText(afterRead);
    if (!m_modeChosen) CopyModeToList();
    if (m_hopEndModel) ShowCurrentHopEnd();
}

// Brings the editable copy into line with the model after a read. With no value from the node, an
// unedited copy is marked unknown as well, so the combo does not offer a default as if it had been
// read.
void CPolviOU1BPage1::ShowHopEndMode() {
    if (!m_hopEndModel || !m_hopEndCopy) return;
    ShowCurrentHopEnd();
    if (ValueUnread(m_hopEndModel)) {
        // The copy the user edits shows it not read too, unless the user chose a mode.
        if (m_hopEndCopy && !m_hopEndCopy->IsModified()) m_hopEndCopy->SetValueUnknown(true);
        updateData(false);
        return;
    }
    const int v = m_hopEndModel->GetFenkAttr();
    if (v >= 0) {
        // A copy whose own read got nothing takes the node's value the model keeps: no edit of the user's,
        // and from the model's read (marked with its time when a later read got none).
        const bool ownValue = m_hopEndCopy->IsModified() || !m_hopEndCopy->IsValueUnknown();
        // The node's values 1 and 2 are both shown as 1; others pass unchanged. onApply allows for
        // this folding when it decides whether the hop end was really edited.
        m_hopEndCopy->SetFenkAttr(v == 2 ? 1 : v);
        if (!ownValue) m_hopEndCopy->ForgetEdit();
        if (!m_hopEndCopy->IsModified()) m_hopEndCopy->TakeReadOf(*m_hopEndModel);
    }
    updateData(false);
}

// Collects the page's state and lets PolviEnablesFor decide what is enabled, with a tooltip text
// for the two channel buttons. It can run from a signal before the spacing and channel count
// exist, hence the null checks below.
void CPolviOU1BPage1::UpdateControls() {
    PolviControlState s;
    s.connected = Connected();
    s.channelData = m_channelData;
    s.master = HopEndMaster();
    s.autosearch = buttonState(kAuto) != 0;
    s.mode = GetSelectedMode();
    const PolviEnables e = PolviEnablesFor(s);
    enableItem(kActiveSync, e.sync);
    enableItem(kAllowed, e.allowedChannels);
    enableItem(kSetChannel, e.setChannel);
    if (QWidget* w = control<QWidget>(kAllowed)) w->setToolTip(fw::toQ(e.allowedWhy));
    if (QWidget* w = control<QWidget>(kSetChannel)) w->setToolTip(fw::toQ(e.setChannelWhy));
    enableItem(kModeList, e.modeList);
    enableItem(kManual, e.methods);
    enableItem(kAuto, e.methods);
    const long channel = itemInt(kChannel).value_or(0);
    // The fallbacks 2 and 10 are passed only when the item does not exist, and then the flag in
    // front of them is false, so the rule can tell them from values that were read.
    const bool guard = PolviGuardWarning(m_spacing && m_spacing->IsReadAlready() && Connected(),
                                         m_spacing ? m_spacing->GetFenkAttr() : 2,
                                         m_channelCount && m_channelCount->IsReadAlready() && Connected(),
                                         m_channelCount ? static_cast<int>(m_channelCount->GetValue()) : 10,
                                         static_cast<int>(channel));
    showItem(kGuardText, guard);
    showItem(kGuardIcon, guard);
}

bool CPolviOU1BPage1::onSetActive() {
    if (m_pFe && Connected() && !m_scanned) {
        // Set before the scan, so the radio is scanned at most once for this page even if the scan
        // fails. onApply also uses the flag as a sign that the page was opened while connected.
        m_scanned = true;
        ScanState();
    }
    CRhBinderPage::onSetActive();
    if (!IsRefresh() || !m_pFe) {
        UpdateControls();
        return true;
    }
    // Forgets which channel the text belongs to, so that this activation may read the frequency
    // again instead of showing the remembered one.
    m_textChannel.reset();
    ShowChannelText(true);
    CopyModeToList();
    ShowHopEndMode();
    if (!Connected() && GetSelectedMode() != 1) {
        // Offline the unit can only be stored as receiving.
        auto* combo = control<QComboBox>(kModeItem);
        // The page does not fill the hidden combo itself, so the entry is looked up by its text
        // and not by an assumed position. Without a match the selection stays as it was.
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i) == QString::fromUtf8(kModes[1])) combo->setCurrentIndex(i);
        // Setting the index from code does not emit activated, so the visible list has to be
        // updated by hand.
        CopyModeToList();
    }
    // Taken after the offline correction, so that the correction does not count as a change by the
    // user. CancelCommissioning and the mode sequence compare the selected mode with this one.
    m_previousMode = GetSelectedMode();
    UpdateControls();
    return true;
}

// Fills m_channels and returns a negative code if it could not. m_channelData is set at the start
// and taken back when the scan or the table reading fails or is cancelled. Offline the list holds
// ten entries, "Channel 1" to "Channel 10", without frequencies.
long CPolviOU1BPage1::ReadChannelList() {
    m_channelData = true;
    if (!Connected()) {
        m_channels.assign(10, {});
        for (int i = 0; i < 10; ++i) m_channels[static_cast<size_t>(i)].text = "Channel " + std::to_string(i + 1);
        return 0;
    }
    long r = 0;
    if (!m_channels.empty()) {
        long f = 0;
        // Probes whether the unit object still has the table behind the cached list. An index
        // error means it does not, so the list is emptied and built again below; any other answer
        // keeps it.
        if (m_pFe->GetChannelFrequency(Link(), f, 1) == QEL_E_LUMO_CHANNEL_INDEX) m_channels.clear();
    }
    std::string reasons;
    if (m_channels.empty()) {
        unsigned state = 1;
        r = RunOnWorker(
            -1, true, [&](CQelProgressInfo& p) { return m_pFe->ScanRadioState(Link(), state, &p); }, this,
            &reasons);
        if (r < 0 || r == RESULT_CANCELLED) {
            m_radioState = 1;
            m_channelData = false;
        } else {
            m_radioState = state;
            CQelLumoCreateChannelDataProgressActor actor(m_pFe, Link());
            CPrgs runner(194, false, this);
            runner.SetActor(&actor);
            r = runner.Refresh();
            reasons += FailureLines(actor);
            if (r < 0 || r == RESULT_CANCELLED) {
                m_channelData = false;
            } else {
                // The index here counts from 0, while the channel item counts from 1: entry 4 is
                // channel 5. OnSetChannel converts in both directions.
                m_channels.assign(static_cast<size_t>(actor.GetNumberOfChannels()), {});
                for (int i = 0; i < actor.GetNumberOfChannels(); ++i) {
                    auto& e = m_channels[static_cast<size_t>(i)];
                    long mhz = 0;
                    m_pFe->GetChannelFrequency(Link(), mhz, i);
                    e.text = ChannelText(mhz);
                    m_pFe->GetGuardChannelFlag(e.guard, i);
                    m_pFe->GetChannelFactoryDisabledFlag(e.factoryDisabled, i);
                }
            }
        }
    }
    // The cancel result is turned into an error code, because the two callers stop on a negative
    // result.
    if (r == RESULT_CANCELLED) return QEL_E_CANCELLED;  // the user stopped it: nothing to say
    if (r < 0) Exclaim(WithReasons("Could not read the channels from the outdoor unit", reasons), this, kBoxHelp);
    return r;
}

// Expects noise to be sized to the channel list already and fills one level per entry. Offline it
// returns 0 and leaves noise and limit as the caller set them.
long CPolviOU1BPage1::ReadNoiseLevels(std::vector<double>& noise, float& limit) {
    if (!Connected()) return 0;
    unsigned state = 1;
    long r = RunOnWorker(
        -1, true,
        [&](CQelProgressInfo& p) {
            const long l = m_pFe->GetInternalNoiseLimit(Link(), limit, &p);
            if (l < 0) return l;
            return m_pFe->ScanRadioState(Link(), state, &p);
        },
        this);
    if (r == RESULT_CANCELLED) return QEL_E_CANCELLED;
    if (r >= 0) m_radioState = state;
    // The measurement starts only if the scan found the radio receiving only. In another mode the
    // user gets a message and the caller stops before opening its dialog.
    if (r < 0 || state != 1) {
        Exclaim(PolviString(185), this, kBoxHelp);
        return QEL_E_FAIL;
    }
    CQelLumoMeasureChannelNoisesProgressActor actor(m_pFe, Link());
    CPrgs runner(196, false, this);
    runner.SetActor(&actor);
    r = runner.Send();
    if (r == RESULT_CANCELLED || r == QEL_E_CANCELLED) return QEL_E_CANCELLED;
    if (r < 0) {
        Exclaim(
            WithReasons("Could not read the noise measurements from the outdoor unit. Close the dialog and try again.",
                        FailureLines(actor)),
            this, kBoxHelp);
        return r;
    }
    for (size_t i = 0; i < noise.size(); ++i) {
        // Set anew for each channel, so a level the unit object does not fill in appears as 100
        // and not as the previous channel's value.
        float n = 100.0f;
        m_pFe->GetChannelNoiseLevel(n, static_cast<int>(i));
        noise[i] = n;
    }
    return r;
}

// Leaves m_radioState as it is; onOK and ReturnToMode update it themselves after a successful
// call.
long CPolviOU1BPage1::SetMode(unsigned mode) {
    return RunOnWorker(-1, true, [&](CQelProgressInfo& p) { return m_pFe->ChangeRadioMode(Link(), mode, &p); },
                       this);
}

long CPolviOU1BPage1::CancelCommissioning() {
    // Only the transmitter mode follows the node: the page's other choices are the user's, unsent.
    const int chosenMode = GetSelectedMode();
    const bool modeChosen = chosenMode != m_previousMode;
    long r = RunOnWorker(-1, true, [&](CQelProgressInfo& p) {
        m_pFe->AbortCommissioning(Link(), &p);
        std::vector<char> buffer(4096);
        // The mode is read back in the same run as the abort, and this read decides the result of
        // the method. When it fails, the mode list is left as it was.
        return m_items[0]->ReadOnceFromNode(Link(), buffer.data(), 4096, m_nUnit, CFG_NO_PARAM, CFG_NO_PARAM);
    }, this);
    Load({kModeItem});
    if (r >= 0) {
        ScanState();
        Load({kModeItem});
        CopyModeToList();
        // CopyModeToList has just replaced the selection with the node's mode, so a choice the
        // user had made is put back. With Commissioning at activation and Operating selected
        // since, the list shows the node's new mode for a moment and then Operating again.
        if (modeChosen) {
            control<QComboBox>(kModeList)->setCurrentIndex(chosenMode);
            UpdateControls();
        }
    }
    return r;
}

long CPolviOU1BPage1::SendExcludedChannels() {
    unsigned state = 1;
    long r = RunOnWorker(
        -1, true,
        [&](CQelProgressInfo& p) {
            const long s = m_pFe->ScanRadioState(Link(), state, &p);
            // A radio already receiving only needs no mode change, so the scan result is returned
            // at once, as is a failed scan. The channel states go out only after this run has
            // succeeded, and the radio is not returned to its former mode here.
            if (s < 0 || state == 1) return s;
            return m_pFe->ChangeRadioMode(Link(), 1, &p);
        },
        this);
    if (r == RESULT_CANCELLED) return QEL_E_CANCELLED;
    if (r < 0) return r;
    CQelLumoSendChannelStatesProgressActor actor(m_pFe, Link());
    CPrgs runner(195, false, this);
    runner.SetActor(&actor);
    r = runner.Send();
    return r == RESULT_CANCELLED ? QEL_E_CANCELLED : r;
}

// Runs in a fixed order: ask before interrupting a transmitting or commissioning radio, load the
// channel table, take the radio to receive only, measure the noise, then open the dialog. Leaving
// at any step sets no channel, but the radio may already have left its mode; m_modeToRestore keeps
// that mode for onOK or onCancel.
void CPolviOU1BPage1::OnSetChannel() {
    if (!m_pFe) return;
    const bool connected = Connected();
    if (connected) {
        if (m_radioState == 0 || m_radioState == 2) {
            if (!AskYesNo(PolviString(184), this, true)) return;
        } else if (m_radioState == 3) {
            if (!AskYesNo(PolviString(192), this, true)) return;
            CancelCommissioning();
        }
    }
    const int current = static_cast<int>(itemInt(kChannel).value_or(1));
    if (ReadChannelList() < 0) return;
    // Sized from the list just loaded, because ReadNoiseLevels fills as many entries as it finds.
    // Offline the zeros go to the dialog as they are.
    std::vector<double> noise(m_channels.size(), 0.0);
    float limit = 0;
    if (connected) {
        // The noise is measured receiving only: a transmitting radio goes back to its mode unless
        // the sheet's OK gives it another.
        if ((m_radioState == 0 || m_radioState == 2) && !m_modeToRestore) m_modeToRestore = m_radioState;
        unsigned state = 0;
        // Only a cancel ends the method here. After another failure ReadNoiseLevels scans again
        // and stops if the radio is not receiving only.
        if (RunOnWorker(
                -1, true,
                [&](CQelProgressInfo& p) { return m_pFe->PrepareRadioCommissioning(Link(), state, &p); },
                this) == RESULT_CANCELLED)
            return;
    }
    if (ReadNoiseLevels(noise, limit) < 0) return;
    CPolviManualChannel dlg(current - 1, m_channels, noise, limit, connected, this);
    if (dlg.exec() != QDialog::Accepted) return;  // a cancelled choice sets nothing
    const int chosen = dlg.GetSelectedIndex();
    if (chosen < 0 || static_cast<size_t>(chosen) >= m_channels.size()) return;
    m_manualChosen = true;
    m_channelSet = true;
    m_channelText = m_channels[static_cast<size_t>(chosen)].text;
    // Remembers the dialog's text under the item's numbering, so index 4 is kept as channel 5.
    // ShowChannelText then reuses the text after a send without asking the node.
    m_textChannel = chosen + 1;
    ShowItemText(*this, kFreqText, m_channelText, nullptr);
    setItemInt(kChannel, chosen + 1);
    UpdateControls();
}

void CPolviOU1BPage1::OnAllowedChannels() {
    if (!m_pFe || ReadChannelList() < 0) return;
    for (size_t i = 0; i < m_channels.size(); ++i) {
        bool excluded = false;
        m_pFe->GetChannelXFlag(excluded, static_cast<int>(i));
        // The dialog works with allowed channels and the unit object with excluded ones, so the
        // flag is inverted here and again when the choice is written back. Loading the flags on
        // every opening also drops ticks left from a cancelled dialog.
        m_channels[i].flag = !excluded;
    }
    CPolviAutoChannel dlg(m_channels, this);
    if (dlg.exec() != QDialog::Accepted) return;
    // Marks the choice in the unit object, with no link passed; SendExcludedChannels sends the
    // states when the mode sequence calls for it.
    for (size_t i = 0; i < m_channels.size(); ++i) m_pFe->ExcludeChannel(!m_channels[i].flag, static_cast<int>(i));
    m_allowedChanged = true;
    ShowItemText(*this, kFreqText, "Auto", nullptr);
}

// Decides whether the sheet may go on to send. A refusal activates the page again and returns
// false, so the user can correct the edits. The first block handles a channel that was never read,
// the second judges edits that can be sent.
bool CPolviOU1BPage1::onApply() {
    auto refuse = [this] {
        Reactivate();
        return false;
    };
    if (m_pFe && m_items[1] && !ChannelKnown() && Connected() && m_scanned) {
        // OK sends nothing of a page whose channel the node did not give: a change the user made is
        // refused, naming the read it needs, instead of closing the window unsent.
        if (!updateData(true)) return refuse();
        Store({kModeItem, kChannel, kHopId, kInterleave, kActiveSync, kHopEnd});
        // The list showing the mode a Set Channel took the radio from is no choice of the user's: the
        // radio goes back to it as the sheet closes.
        if (m_modeToRestore && GetSelectedMode() == static_cast<int>(*m_modeToRestore) && m_items[0])
            m_items[0]->ForgetEdit();
        bool changed = m_channelSet || m_allowedChanged;
        for (CCfgObject* item : PageItems()) changed = changed || (item && item->IsModified());
        if (changed) {
            Exclaim("The transmission channel was not read from the outdoor unit, so the changes on the Radio "
                    "page cannot be sent. Close the settings and open them again to read it.",
                    this, kBoxHelp);
            return refuse();
        }
    }
    if (!m_pFe || !ChannelKnown() || !Connected()) return CRhBinderPage::onApply();
    if (!updateData(true)) return refuse();
    Store({kModeItem, kChannel, kHopId, kInterleave, kActiveSync, kHopEnd});
    const int model = m_hopEndModel ? m_hopEndModel->GetFenkAttr() : -1;
    // The copy shows the node's 2 as 1, so a copy holding 1 over a model of 1 or 2 is no real
    // change. Dropping the edit keeps it from counting as a modified hop end below and from being
    // sent.
    if ((model == 1 || model == 2) && m_hopEndCopy->GetFenkAttr() == 1) m_hopEndCopy->ForgetEdit();
    PolviApplyInput in;
    in.mode = GetSelectedMode();
    in.master = HopEndMaster();
    in.radioState = m_radioState;
    in.channelModified = m_items[1]->IsModified();
    in.hopEndModified = m_hopEndCopy->IsModified();
    in.hopIdModified = m_items[2] && m_items[2]->IsModified();
    in.interleaveModified = m_items[3] && m_items[3]->IsModified();
    in.syncModified = m_items[4] && m_items[4]->IsModified();
    // True for a change that makes the radio leave its mode and return to it afterwards. A mode
    // choice alone is not among them, since it names the target mode itself.
    const bool modeSequence = in.channelModified || in.hopEndModified || in.hopIdModified || in.interleaveModified ||
                              in.syncModified || m_channelSet || m_allowedChanged;
    if (ModeShownNotRead() && modeSequence) {
        // The radio is taken out of its mode for these and put back after: to a mode never read?
        Exclaim("The transmitter mode was not read from the outdoor unit, so the mode to return the radio to "
                "after these changes is not known. Choose the transmitter mode, or close the settings and open "
                "them again to read it.",
                this, kBoxHelp);
        return refuse();
    }
    const PolviApplyDecision d = PolviApplyFor(in);
    if (d.kind == PolviApplyDecision::Refuse) {
        Exclaim(d.text, this, kBoxHelp);
        return refuse();
    }
    // Answering no to the question has the same effect as a refusal: the page is shown again and
    // nothing is sent.
    if (d.kind == PolviApplyDecision::Ask && !AskYesNo(d.text, this, true)) return refuse();
    return CRhBinderPage::onApply();
}

// Takes the radio to receive only if edited settings need it, stores the controls, has the base
// class send the items, and then runs the mode sequence. The selected mode, the earlier radio mode
// and settingsModified are collected before the send, as later steps change the state they come
// from.
void CPolviOU1BPage1::onOK() {
    if (!m_pFe) return CRhBinderPage::onOK();
    const bool connected = Connected();
    if (connected && m_items[1] && !ChannelKnown()) {
        // The page never showed its values: its own items are read anew; an edit the node has not got
        // stays marked, as every page's does.
        for (CCfgObject* item : PageItems())
            if (item) item->ForgetRead();
        // A Set Channel left without a channel took a transmitting radio to receive only: it goes back.
        ReturnFromSetChannel();
        SetDone(true);
        return;
    }
    const int mode = GetSelectedMode();
    // The mode the radio transmitted in before this page took it to receive-only, if it did.
    const unsigned transmitted = m_modeToRestore ? *m_modeToRestore : m_radioState;
    bool settingsModified = false;
    auto modified = [](CCfgObject* i) { return i && i->IsModified(); };
    // With the channel table loaded, edits to the hop end, channel, hop id, interleaving or
    // synchronisation are sent only after the radio is receiving only. If the mode change fails,
    // the method ends before anything is stored or sent.
    if (connected && m_channelData &&
        (modified(m_hopEndCopy.get()) || modified(m_items[1]) || modified(m_items[2]) || modified(m_items[3]) ||
         modified(m_items[4])) &&
        m_radioState != 1) {
        settingsModified = modified(m_items[3]) || modified(m_items[4]);
        if (SetMode(1) < 0) {
            ConfigFailure("the transmitter mode could not set.", this);
            return;
        }
        m_radioState = 1;
    }
    Store({kHopId, kChannel, kInterleave, kActiveSync});
    if (m_hopEndCopy->IsModified() && m_hopEndModel) {
        Store({kHopEnd});
        // The combo edits the copy, so its value has to be carried over to the model item before
        // the base class runs.
        m_hopEndModel->SetFenkAttr(m_hopEndCopy->GetFenkAttr());
    }
    CRhBinderPage::onOK();
    PolviOkInput in;
    in.mode = mode;
    in.previousMode = m_previousMode;
    in.radioState = m_radioState;
    in.channelSet = m_channelSet;
    in.allowedChanged = m_allowedChanged;
    in.settingsModified = settingsModified;
    in.manualChosen = m_manualChosen;
    in.autosearch = buttonState(kAuto) != 0;
    in.connected = connected;
    in.channelData = m_channelData;
    // Hands the sequence its node operations as callbacks, so PolviRunModeSequence decides which
    // steps run and in what order. They capture this page and are used only during that call.
    PolviRadioOps ops;
    ops.scan = [this](unsigned& state) {
        return RunOnWorker(-1, true, [&](CQelProgressInfo& p) { return m_pFe->ScanRadioState(Link(), state, &p); },
                           this);
    };
    ops.setMode = [this](unsigned m) { return SetMode(m); };
    ops.cancelCommissioning = [this] { return CancelCommissioning(); };
    ops.prepare = [this] {
        unsigned state = 0;
        return RunOnWorker(-1, true,
                           [&](CQelProgressInfo& p) { return m_pFe->PrepareRadioCommissioning(Link(), state, &p); }, this);
    };
    ops.sendExcluded = [this] { return SendExcludedChannels(); };
    ops.gotoManual = [this] {
        return RunOnWorker(-1, true, [&](CQelProgressInfo& p) { return m_pFe->GotoManualCommissioning(Link(), &p); },
                           this);
    };
    ops.gotoAutosearch = [this] {
        return RunOnWorker(-1, true,
                           [&](CQelProgressInfo& p) { return m_pFe->GotoAutoSearchCommissioning(Link(), &p); }, this);
    };
    // From here the sheet's mode sequence decides the radio's mode.
    m_modeToRestore.reset();
    // An empty text means success. A failure text may be extended below by the outcome of
    // returning the radio to its earlier mode.
    std::string failure = PolviRunModeSequence(in, ops);
    if (failure.empty()) return;
    // A commissioning that did not start leaves no radio receiving only with its hop down.
    if (mode == kModeComm && (transmitted == kModeTdd || transmitted == kModeTx))
        failure += "\n\n" + ReturnToMode(transmitted);
    if (mode == kModeTdd)
        Exclaim(failure, this, kBoxHelp);
    else
        Stop(failure, this);
}

// Returns a text for the user in both cases, since onOK adds it to its own message. Success is
// also recorded in m_radioState, which ReturnFromSetChannel compares afterwards. The mode indexes
// kModes, so it must be between 0 and 3.
std::string CPolviOU1BPage1::ReturnToMode(unsigned mode) {
    const long r = SetMode(mode);
    if (r >= 0) {
        m_radioState = mode;
        return std::string("The outdoor unit transmits again in ") + kModes[mode] + ", as before.";
    }
    // A cancelled wait may have ended after the unit took the mode: it may or may not transmit.
    const std::string what = r == RESULT_CANCELLED || r == QEL_E_CANCELLED
                                 ? std::string("Returning the outdoor unit to ") + kModes[mode] + " was cancelled"
                                 : std::string("The outdoor unit could not be returned to ") + kModes[mode];
    return what + ": it may still be in Receiving only (RX), and its hop stays down until the unit "
                  "transmits again. Open the radio's settings and set its transmitter mode to " +
           kModes[mode] + ".";
}

// Undoes the switch to receive only that a Set Channel made when the sheet closes without running
// the mode sequence. The noted mode is cleared before the attempt, so it is made once, and a
// message appears only if the radio did not go back.
void CPolviOU1BPage1::ReturnFromSetChannel() {
    if (!m_pFe || !Connected() || !m_modeToRestore) return;
    const unsigned mode = *m_modeToRestore;
    m_modeToRestore.reset();
    const std::string text = ReturnToMode(mode);
    if (m_radioState != mode) Exclaim(text, this, kBoxHelp);
}

void CPolviOU1BPage1::onCancel() {
    // Done before the base class handles the cancel, while the page can still reach the unit and
    // show a message.
    ReturnFromSetChannel();
    CRhBinderPage::onCancel();
}

// ---- channel spacing

CPolviOU1BPage4::CPolviOU1BPage4(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CRhBinderPage(474, sheetRunner, sheetActor), m_nUnit(unit) {
    setTitle("Channel Spacing");
    auto* grid = new QGridLayout(this);
    // This hidden combo is bound to the current spacing, and the label shows its value as text.
    // The user can thus change only the second combo, which is bound to the spacing to be
    // activated.
    auto* current = new QComboBox(this);
    current->hide();
    addControl(kCurrent, current);
    auto* spacing = new QComboBox(this);
    addControl(kSpacing, spacing);
    auto* currentText = new QLabel(this);
    addControl(kCurrentText, currentText);
    auto* activate = new QPushButton(QStringLiteral("&Activate"), this);
    addControl(kActivate, activate);
    grid->addWidget(new QLabel(QStringLiteral("Current channel spacing:"), this), 0, 0);
    grid->addWidget(currentText, 0, 1);
    auto* label = new QLabel(QStringLiteral("&Channel spacing:"), this);
    label->setBuddy(spacing);
    grid->addWidget(label, 1, 0);
    grid->addWidget(spacing, 1, 1);
    grid->addWidget(activate, 1, 2);
    auto* warning = new QLabel(
        QStringLiteral("Changing the channel spacing will reset the outdoor unit radio interface settings and the "
                       "radio hop will be broken.\n\nBoth ends of the radio hop must be recommissioned after the "
                       "change is activated."),
        this);
    warning->setWordWrap(true);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    grid->addWidget(icon, 2, 0);
    grid->addWidget(warning, 2, 1, 1, 2);
    grid->setRowStretch(3, 1);
    connect(spacing, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdateControls(); });
    connect(activate, &QPushButton::clicked, this, [this] { OnActivate(); });
    m_pFe = dynamic_cast<CQelLumoFe*>(FindUnit(unit));
    BindItem<CCfgCtrlCombo>(kCurrent, RegisterItem(unit, 1551));
    BindItem<CCfgCtrlCombo>(kSpacing, RegisterItem(unit, 1552));
}

bool CPolviOU1BPage4::onSetActive() {
    CRhBinderPage::onSetActive();
    // The label for the current spacing is bound to no item, so it has to be filled from the
    // hidden combo's item after the base class has run.
    ShowOwnFilledValues(true);
    SetDone(true);
    UpdateControls();
    return true;
}

// The parameter is unused, because the text comes from the item alone and needs no request to the
// node. If the attribute has no text, the label keeps its last content.
void CPolviOU1BPage4::ShowOwnFilledValues(bool) {
    auto* current = dynamic_cast<CCfgList*>(BoundItem(kCurrent));
    std::string text;
    if (ValueUnread(current))
        ShowItemText(*this, kCurrentText, kCfgCtrlNotReadText, nullptr);
    else if (current && current->TranslateFenkAttrToString(current->GetFenkAttr(), text))
        ShowItemText(*this, kCurrentText, text, current);
}

bool CPolviOU1BPage4::SpacingChosen() const {
    // A future spacing the radio did not give, and the user has not chosen, is none to activate.
    const int chosen = ComboAttr(Binder(kSpacing));
    // Both a chosen value and a difference from the current one are needed: current 1 with chosen
    // 2 allows activation, while chosen 1 or -1 does not.
    return chosen >= 0 && chosen != ComboAttr(Binder(kCurrent));
}

void CPolviOU1BPage4::UpdateControls() {
    enableItem(kActivate, Connected() && SpacingChosen());
}

void CPolviOU1BPage4::OnActivate() {
    // Activating resets the radio: never without a spacing to change to.
    if (!m_pFe || !SpacingChosen() || !AskYesNo(PolviString(61471), this, true) || !updateData(true)) return;
    Store({kSpacing});
    CQelLumoSetChannelSpacingProgressActor actor(m_pFe, cfgPageEnvironment().Link());
    CPrgs runner(61470, false, this);
    runner.SetActor(&actor);
    const long r = runner.Send();
    const bool cancelled = r == RESULT_CANCELLED || r == QEL_E_CANCELLED;
    if (r < 0 || cancelled) {
        // A refusal, or no answer: the user learns which command failed and why.
        if (!cancelled || !actor.GetFailureList().empty()) {
            CPrgsResultDlg dlg(&actor, this);
            dlg.Show(32513, r);
        }
        // A cancelled wait comes after the reset: the unit may run the new spacing already.
        if (!cancelled) return;
    }
    // The unit restarted with the new table: its own settings are read afresh, but an edit the
    // user has not sent yet stays, and so does every other unit's.
    ForgetUnreadOfUnit(GetSheetActor(), m_nUnit);
    // Items can be registered with the sheet's actor or with the page's own, so both lists are
    // gone through before onSetActive runs.
    ForgetUnreadOfUnit(&GetPageActor(), m_nUnit);
    onSetActive();
    updateData(false);
    SetDone(true);
}
