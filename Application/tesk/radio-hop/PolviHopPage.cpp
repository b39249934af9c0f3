#include "radio-hop/PolviHopPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgUInt.h"
#include "base/Clock.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/QelFarRadioLumo.h"
#include "farend/SetHopParams.h"
#include "node-settings/FarIdPages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SelectObjDlg.h"
#include "radio-hop/ChannelDialogs.h"
#include "radio-hop/HopKit.h"
#include "radio-hop/PolviRadioPages.h"
#include "radio-hop/PolviRules.h"
#include "radio-hop/RadioKit.h"
#include "shell/progress/Prgs.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "units/ChannelDB.h"
#include "units/LumoFe.h"

using namespace radiohop;

namespace radiohop {
long WaitHopUpBounded(CQelFarHop* hop, COvraCore* link, CQelProgressInfo& progress, long limitMs) {
    std::vector<BYTE> buffer(4096);
    long delay = 0, waited = 0;
    for (;;) {
        bool up = false;
        const long r = hop->QueryHopUp(up, link, buffer.data(), &progress);
        if (r < 0) return r;
        if (up) return 0;
        if (!progress.GetContinueFlag() || waited >= limitMs) return QEL_E_LUMO_NOISE_REPLY;
        delay = delay == 0 ? 8000 : std::max(delay / 2, 2000L);
        if (!progress.SleepUnlessCancelled(delay)) return QEL_E_LUMO_NOISE_REPLY;
        waited += delay;
    }
}
}  // namespace radiohop

namespace {
const char* const kNoChannels = "Couldn't read the channels from the outdoor units";
}  // namespace

CHopPagePolviSingleSetting::CHopPagePolviSingleSetting(int hopItem, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CRhBinderPage(338, sheetRunner, sheetActor) {
    setTitle("Radio");
    auto* form = new QFormLayout(this);
    auto* hopId = new QLineEdit(this);
    hopId->setReadOnly(true);
    addControl(kHopId, hopId);
    form->addRow(QStringLiteral("Hop &ID:"), hopId);
    auto* freq = new QLineEdit(this);
    freq->setReadOnly(true);
    addControl(kFreqText, freq);
    auto* set = new QPushButton(QStringLiteral("&Set Channel"), this);
    addControl(kSetChannel, set);
    auto* row = new QHBoxLayout;
    row->addWidget(freq, 1);
    row->addWidget(set);
    form->addRow(QStringLiteral("Transmission channel:"), row);
    auto* il = new QComboBox(this);
    addControl(kInterleave, il);
    form->addRow(QStringLiteral("Interleave &status:"), il);
    auto* channel = new QLineEdit(this);
    channel->hide();
    addControl(kChannel, channel);
    connect(set, &QPushButton::clicked, this, [this] { OnSetChannel(); });

    const int hop = hopItem - kHopBase;
    CQelFarNode* node = hop > 0 ? FindFarNodeOfHop(hop) : nullptr;
    m_pHop = node ? node->GetHop() : nullptr;
    if (!m_pHop) return;
    CQelPtrDoublet<CQelFe> nears;
    CQelPtrDoublet<CQelFarFe> fars;
    m_pHop->GetNearRadio(nears);
    m_pHop->GetFarRadio(fars);
    m_pNear = nears.a && nears.a->IsA() == 4 ? dynamic_cast<CQelLumoFe*>(nears.a) : nullptr;
    m_pFar = fars.a && fars.a->IsA() == 4 ? dynamic_cast<CQelFarLumo*>(fars.a) : nullptr;
    if (!m_pNear || !m_pFar) {
        // Nothing to edit: the page says so instead of showing empty controls.
        m_pNear = nullptr;
        m_pFar = nullptr;
        set->setEnabled(false);
        return;
    }
    const unsigned nearFe = m_pNear->GetFeNumber();
    BindItem<CCfgCtrlInt>(kChannel, RegisterItem(nearFe, 1137));
    BindItem<CCfgCtrlUInt>(kHopId, RegisterItem(nearFe, 1138));
    BindItem<CCfgCtrlCombo>(kInterleave, RegisterItem(nearFe, 1139));
    const unsigned farFe = m_pFar->GetFeNumber();
    CCfgUInt* farHopId = nullptr;
    m_pFar->GetHopIDCfgItem(farHopId);
    m_pFar->GetChannelCfgItem(m_pFarChannel);
    m_pFar->GetInterleavingStatusCfgItem(m_pFarInterleave);
    Register(farHopId, farFe);
    Register(m_pFarChannel, farFe);
    Register(m_pFarInterleave, farFe);
}

CHopPagePolviSingleSetting::~CHopPagePolviSingleSetting() {
    if (m_pNear) m_pNear->DestroyChannelData();
    if (m_pFar) m_pFar->DestroyChannelData();
}

bool CHopPagePolviSingleSetting::onSetActive() {
    CRhBinderPage::onSetActive();
    if (!m_pNear) return true;
    auto* nearChannel = dynamic_cast<CCfgInt*>(BoundItem(kChannel));
    m_nearAtActivation = nearChannel ? nearChannel->GetValue() : 0;
    m_farAtActivation = m_pFarChannel ? m_pFarChannel->GetValue() : 0;
    m_textChannel.reset();
    ShowChannelText(true);
    updateData(false);
    return true;
}

void CHopPagePolviSingleSetting::ShowChannelText(bool mayRead) {
    auto* nearChannel = dynamic_cast<CCfgInt*>(BoundItem(kChannel));
    if (ValueUnread(nearChannel)) {
        // No channel from the node: no frequency of the default channel shown as the node's.
        ShowItemText(*this, kFreqText, kCfgCtrlNotReadText, nullptr);
        m_textChannel.reset();
        return;
    }
    const long channel = nearChannel ? nearChannel->GetValue() : 0;
    // The frequency is read once per channel shown, and never after a send.
    if (m_textChannel != channel && !mayRead) {
        m_channelText = "Channel " + ItemText(nearChannel) + " (frequency not read)";
        m_textChannel = channel;
    } else if (m_textChannel != channel) {
        CCfgInt frequency(20258u, nullptr);
        const unsigned fe = m_pNear->GetFeNumber();
        // A read only: the user may stop its wait on a node that does not answer.
        const long r = RunOnWorker(-1, true, [&](CQelProgressInfo&) {
            std::vector<char> buffer(4096);
            return frequency.ReadOnceFromNode(Link(), buffer.data(), 4096, fe, static_cast<unsigned>(channel),
                                              CFG_NO_PARAM);
        }, this);
        // A refused frequency read leaves the channel number, never taken for a frequency.
        m_channelText =
            r >= 0 ? ChannelText(frequency.GetValue()) : "Channel " + ItemText(nearChannel) + " (frequency not read)";
        m_textChannel = channel;
    }
    // The channel may be the node's from an earlier read: its frequency is that read's too.
    ShowItemText(*this, kFreqText, m_channelText, nearChannel);
}

void CHopPagePolviSingleSetting::ShowOwnFilledValues(bool afterRead) {
    if (!m_pNear) return;
    // A channel the user chose that the node has not got stays as the user chose it.
    auto* nearChannel = dynamic_cast<CCfgInt*>(BoundItem(kChannel));
    if (m_chosen && (!nearChannel || nearChannel->GetValue() != m_chosenNear)) return;
    ShowChannelText(afterRead);
}

long CHopPagePolviSingleSetting::CheckHopUp() {
    // The wait runs on the worker, bounded, and the user can stop it.
    return RunOnWorker(
        -1, true, [&](CQelProgressInfo& p) { return WaitHopUpBounded(m_pHop, Link(), p, kHopUpLimitMs); }, this,
        &m_reasons);
}

long CHopPagePolviSingleSetting::ReadHopChannels() {
    long r = CheckHopUp();
    if (r < 0) return r;
    if (m_near.empty()) {
        CQelLumoCreateChannelDataProgressActor actor(m_pNear, Link());
        CPrgs runner(194, false, this);
        runner.SetActor(&actor);
        r = runner.Refresh();
        m_reasons += FailureLines(actor);
        if (r < 0) return r;
        m_near.assign(static_cast<size_t>(actor.GetNumberOfChannels()), {});
        for (int i = 0; i < actor.GetNumberOfChannels(); ++i) {
            auto& e = m_near[static_cast<size_t>(i)];
            long mhz = 0;
            m_pNear->GetChannelFrequency(Link(), mhz, i);
            e.text = ChannelText(mhz);
            m_pNear->GetGuardChannelFlag(e.guard, i);
            m_pNear->GetChannelFactoryDisabledFlag(e.factoryDisabled, i);
        }
    }
    if (m_far.empty()) {
        CQelFarLumoCreateChannelDataProgressActor actor(m_pFar, Link());
        CPrgs runner(194, false, this);
        runner.SetActor(&actor);
        r = runner.Refresh();
        m_reasons += FailureLines(actor);
        if (r < 0) return r;
        m_far.assign(static_cast<size_t>(actor.GetNumberOfChannels()), {});
        for (int i = 0; i < actor.GetNumberOfChannels(); ++i) {
            auto& e = m_far[static_cast<size_t>(i)];
            long mhz = 0;
            m_pFar->GetChannelFrequency(Link(), mhz, i);
            e.text = ChannelText(mhz);
            m_pFar->GetGuardChannelFlag(e.guard, i);
            m_pFar->GetChannelFactoryDisabledFlag(e.factoryDisabled, i);
        }
    }
    if (m_near.size() <= 9 || m_far.size() <= 9) return QEL_E_LUMO_NOISE_REPLY;
    return r;
}

long CHopPagePolviSingleSetting::ReadHopNoiseLevels() {
    long r = CheckHopUp();
    if (r < 0) return r;
    r = RunOnWorker(
        -1, true, [&](CQelProgressInfo& p) { return m_pFar->GetInternalNoiseLimit(Link(), m_farLimit, &p); }, this,
        &m_reasons);
    if (r < 0) return r;
    {
        CQelFarLumoMeasureChannelNoisesProgressActor actor(m_pFar, Link());
        CPrgs runner(196, false, this);
        runner.SetActor(&actor);
        r = runner.Send();
        m_reasons += FailureLines(actor);
        if (r < 0) return r;
        for (size_t i = 0; i < m_far.size(); ++i) m_pFar->GetChannelNoiseLevel(m_far[i].noise, static_cast<int>(i));
    }
    r = RunOnWorker(
        -1, true, [&](CQelProgressInfo& p) { return m_pNear->GetInternalNoiseLimit(Link(), m_nearLimit, &p); }, this,
        &m_reasons);
    if (r < 0) return r;
    CQelLumoMeasureChannelNoisesProgressActor actor(m_pNear, Link());
    CPrgs runner(196, false, this);
    runner.SetActor(&actor);
    r = runner.Send();
    m_reasons += FailureLines(actor);
    if (r < 0) return r;
    for (size_t i = 0; i < m_near.size(); ++i) m_pNear->GetChannelNoiseLevel(m_near[i].noise, static_cast<int>(i));
    return r;
}

void CHopPagePolviSingleSetting::OnSetChannel() {
    if (!m_pNear || !AskYesNo(PolviString(184), this, true)) return;
    auto* nearChannel = dynamic_cast<CCfgInt*>(BoundItem(kChannel));
    // A channel the node never gave is none to keep: the dialog offers none as the hop's, and its noise
    // limit holds for every choice.
    const long current = nearChannel && !ValueUnread(nearChannel) ? nearChannel->GetValue() : 0;
    // A run the user cancelled needs no message; a failed one names what the node refused.
    m_reasons.clear();
    const long channels = ReadHopChannels();
    if (channels == RESULT_CANCELLED) return;
    if (channels < 0) {
        Exclaim(WithReasons(kNoChannels, m_reasons), this, kBoxHelp);
        return;
    }
    m_reasons.clear();
    const long noise = ReadHopNoiseLevels();
    if (noise == RESULT_CANCELLED) return;
    if (noise < 0) {
        Exclaim(WithReasons("Couldn't read the noise levels from the outdoor units", m_reasons), this, kBoxHelp);
        return;
    }
    CLumoHopChannel dlg(m_nearLimit, m_farLimit, static_cast<int>(current - 1), m_near, m_far, this);
    if (dlg.exec() != QDialog::Accepted) return;
    int n = -1, f = -1;
    dlg.GetSelection(n, f);
    if (n < 0 || f < 0) {
        Exclaim(kNoChannels, this, kBoxHelp);
        return;
    }
    m_chosenNear = n + 1;
    m_chosenFar = f + 1;
    m_chosen = true;
    m_channelText = m_near[static_cast<size_t>(n)].text;
    m_textChannel = m_chosenNear;
    ShowItemText(*this, kFreqText, m_channelText, nullptr);
    setItemInt(kChannel, m_chosenNear);
}

bool CHopPagePolviSingleSetting::onApply() {
    if (!m_pNear) return CRhBinderPage::onApply();
    if (!updateData(true)) {
        Reactivate();
        return false;
    }
    Store({kHopId, kChannel, kInterleave});
    bool modified = false;
    for (int id : {kHopId, kChannel, kInterleave})
        if (CCfgObject* item = BoundItem(id)) modified = modified || item->IsModified();
    if (modified && !AskYesNo(PolviString(184), this, true)) {
        Reactivate();
        return false;
    }
    return CRhBinderPage::onApply();
}

void CHopPagePolviSingleSetting::onOK() {
    if (!m_pNear) return CRhBinderPage::onOK();
    Store({kHopId, kChannel, kInterleave});
    if (m_chosen && m_pFarChannel) {
        // The far end follows the choice even when its number did not change.
        *m_pFarChannel = m_chosenFar;
        m_pFarChannel->SetAsModified();
    }
    CQelSetHopParamsActor* actor = m_pHop->GetSetHopParamsActor(Link());
    if (actor) actor->SetOldFrequency(static_cast<unsigned>(m_nearAtActivation), static_cast<unsigned>(m_farAtActivation));
    const HopRun run = RunHopActor(*this, actor);
    if (run == HopRun::Cancelled) return;
    // A setting an end refused, or one the run never reached, keeps its unsent mark but stays out
    // of the item list OK sends next, which would write it alone, outside the hop's order. The run
    // clears the mark of each setting it wrote. The far end's settings it leaves after a clean run
    // (a channel choice that keeps the near channel) are the sheet's to send; after a failed one
    // they stay unsent too, as a far channel sent alone moves the far end off the near end's.
    const bool failed = actor && !actor->GetFailureList().empty();
    std::vector<CCfgObject*> unsent;
    if (run == HopRun::Done)
        for (CCfgObject* item : {BoundItem(kHopId), BoundItem(kChannel), BoundItem(kInterleave),
                                 failed ? static_cast<CCfgObject*>(m_pFarChannel) : nullptr,
                                 failed ? static_cast<CCfgObject*>(m_pFarInterleave) : nullptr})
            if (item && item->IsModified()) {
                unsent.push_back(item);
                item->ForgetEdit();
            }
    for (int id : {kHopId, kChannel, kInterleave}) {
        CCfgObject* item = BoundItem(id);
        if (item && std::find(unsent.begin(), unsent.end(), item) == unsent.end()) {
            item->ForgetRead();
            item->ForgetEdit();
        }
    }
    CRhBinderPage::onOK();
    for (CCfgObject* item : unsent) item->SetAsModified();
}
