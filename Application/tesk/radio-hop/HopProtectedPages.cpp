/*
 * Two property pages edit a protected radio hop built from two near radios and two far ones. The
 * first holds the settings the radios share, with one frequency pair for HSB or two for diversity,
 * and the second holds the power and set point of each radio. Constructors build the controls,
 * fetch the radios with TakeHopRadios, then bind and register their items; titles and limits wait
 * for onSetActive. On the way out, onApply validates and asks its questions before handing over to
 * the base class, while onOK stores the edits and runs the hop actor. The first page keeps its
 * limits, old frequency and shown end per pair in m_pair, which the limits, validation and storing
 * code share.
 */
#include "radio-hop/HopProtectedPages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "NodeModel/QelNe.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/ProtHopParams.h"
#include "farend/QelFarRadio.h"
#include "farend/SetHopParams.h"
#include "node-settings/SelectObjDlg.h"
#include "radio-hop/RadioKit.h"
#include "radio-hop/RadioRules.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/Text.h"
#include "units/OrnisFe.h"

using namespace radiohop;

namespace {
// These tables are indexed by pair. The HSB layout builds controls for index 0 alone, and the
// diversity layout builds both, so a loop over pairs must not go past what BuildControls created.
constexpr int kTxIds[2] = {CHopProtectedPage::kTxFreq, CHopProtectedPage::kTxFreqB};
constexpr int kRxFreqIds[2] = {CHopProtectedPage::kRxFreq, CHopProtectedPage::kRxFreqB};
constexpr int kLimitIds[2] = {CHopProtectedPage::kFreqLimits, CHopProtectedPage::kFreqLimitsB};
constexpr int kSpinIds[2] = {CHopProtectedPage::kFreqSpin, CHopProtectedPage::kFreqSpinB};

// The page is the Qt parent and so owns the edit. Registering it under its id lets later code
// reach it by id, while the returned pointer serves the layout and the label's buddy.
QLineEdit* MakeEdit(CCfgPropertyPage* page, int id, bool ro) {
    auto* e = new QLineEdit(page);
    e->setReadOnly(ro);
    page->addControl(id, e);
    return e;
}
}  // namespace

// BuildControls has to run first because BindSpin needs the m_spin pointers it creates.
// BindHopItems comes last and may stop early with m_bMissing set, which leaves a complete but
// unbound set of controls.
CHopProtectedPage::CHopProtectedPage(int dialogId, int hopItem, CPrgs* runner, CPrgsCfgActor* actor, bool diversity)
    : CRhBinderPage(dialogId, runner, actor), m_bDiversity(diversity), m_nHopItem(hopItem) {
    setTitle(diversity ? "ZentriVantor - Diversity Protected" : "ZentriVantor - HSB Protected");
    BuildControls();
    // The lambda reads m_pair when it is called, not now, so limits that FrequencyLimits works out
    // later reach the spin without binding it again.
    for (int p = 0; p < Pairs(); ++p)
        BindSpin(*this, m_spin[p], kTxIds[p],
                 [this, p] { return std::pair<long, long>(m_pair[p].low, m_pair[p].high); });
    BindHopItems();
}

CHopProtectedPage::~CHopProtectedPage() = default;

void CHopProtectedPage::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* shared = new QGroupBox(QStringLiteral("Hop settings"), this);
    addControl(kSharedGroup, shared);
    auto* sf = new QFormLayout(shared);
    // A labelId of 0 leaves the label unregistered, so that label cannot be shown or hidden by id
    // later. Rows that start hidden therefore pass a real label id.
    auto combo = [this](QFormLayout* f, int id, const char* text, int labelId, bool hidden) {
        auto* c = new QComboBox(this);
        addControl(id, c);
        auto* l = new QLabel(QString::fromUtf8(text), this);
        if (labelId) addControl(labelId, l);
        l->setBuddy(c);
        f->addRow(l, c);
        c->setVisible(!hidden);
        l->setVisible(!hidden);
    };
    // The TX edit is writable while RX and limits are read-only. The pair index picks the control
    // ids and also the label mnemonic, so that Alt+T and Alt+X reach different edits when both
    // pairs are on the page.
    auto freq = [this](QFormLayout* f, int pair) {
        m_spin[pair] = new RhSpin(this);
        addControl(kSpinIds[pair], m_spin[pair]);
        auto* row = new QHBoxLayout;
        QLineEdit* tx = MakeEdit(this, kTxIds[pair], false);
        row->addWidget(tx);
        row->addWidget(m_spin[pair]);
        auto* l = new QLabel(pair == 0 ? QStringLiteral("&TX frequency (kHz):") : QStringLiteral("T&X frequency (kHz):"),
                             this);
        l->setBuddy(tx);
        f->addRow(l, row);
        f->addRow(QStringLiteral("RX frequency (kHz):"), MakeEdit(this, kRxFreqIds[pair], true));
        f->addRow(QStringLiteral("TX frequency limits:"), MakeEdit(this, kLimitIds[pair], true));
    };
    // HSB has one frequency for both radio pairs, so its row sits among the shared settings.
    // Diversity builds a frequency row and a scrambler inside each hop's own group further down.
    if (!m_bDiversity) freq(sf, 0);
    combo(sf, kCapacity, "&Capacity:", 0, false);
    combo(sf, kInterleave, "&Interleave status:", 0, false);
    combo(sf, kAutoPower, "Auto TX &power control:", 0, false);
    if (!m_bDiversity) combo(sf, kScrambler, "Scrambler:", kScramblerLabel, true);
    combo(sf, ModulationId(), "&Modulation:", kModulationLabel, true);
    // This combo stays hidden and exists as the binding target for item 1535. What the user sees
    // is the kCurrentMod label, which ShowComboText is given together with this combo.
    auto* current = new QComboBox(this);
    current->hide();
    addControl(kCurrentModCombo, current);
    auto* cs = new QLabel(QStringLiteral("---"), this);
    auto* cl = new QLabel(QStringLiteral("Current:"), this);
    addControl(kCurrentMod, cs);
    addControl(kCurrentModLabel, cl);
    sf->addRow(cl, cs);
    cs->hide();
    cl->hide();
    layout->addWidget(shared);
    if (m_bDiversity) {
        auto* pairs = new QHBoxLayout;
        for (int p = 0; p < 2; ++p) {
            auto* g = new QGroupBox(p == 0 ? QStringLiteral("Hop one") : QStringLiteral("Hop two"), this);
            addControl(p == 0 ? kHopOne : kHopTwo, g);
            auto* f = new QFormLayout(g);
            freq(f, p);
            combo(f, p == 0 ? kScramblerA : kScramblerB, p == 0 ? "&Scrambler:" : "Scr&ambler:",
                  p == 0 ? kScramblerLabelA : kScramblerLabelB, true);
            pairs->addWidget(g);
        }
        layout->addLayout(pairs);
    }
    auto* missing =
        new QLabel(QStringLiteral("Cannot change the hop settings because there are some units missing."), this);
    missing->hide();
    addControl(kMissing, missing);
    layout->addWidget(missing);
    auto* conflictRow = new QHBoxLayout;
    auto* note = new QLabel(QStringLiteral("Some of the shared settings are not synchronised between the units."), this);
    auto* info = new QPushButton(QStringLiteral("Information..."), this);
    addControl(kConflictText, note);
    addControl(kConflictButton, info);
    note->hide();
    info->hide();
    conflictRow->addWidget(note, 1);
    conflictRow->addWidget(info);
    layout->addLayout(conflictRow);
    connect(info, &QPushButton::clicked, this, [this] { OnSettingsConflict(); });
    auto* warn = new QLabel(QStringLiteral("Changing these settings will interrupt the operation of this radio hop while "
                                           "the alterations are taking effect."),
                            this);
    warn->setWordWrap(true);
    layout->addWidget(warn);
    layout->addStretch();
    // Qt emits activated for user choices and not for selections made by code, so the SetCurSel
    // calls inside the two handlers do not trigger the handlers again.
    connect(control<QComboBox>(ModulationId()), qOverload<int>(&QComboBox::activated), this,
            [this] { OnModulationChange(); });
    connect(control<QComboBox>(kCapacity), qOverload<int>(&QComboBox::activated), this, [this] { OnCapacityChange(); });
}

// The order here is near A, near B, far A, far B. The individual settings page has its own Radio
// with a different order, so an index must not be carried from one page to the other.
CQelFe* CHopProtectedPage::Radio(int index) const {
    switch (index) {
        case 0:
            return m_r.nearA;
        case 1:
            return m_r.nearB;
        case 2:
            return m_r.farA;
        default:
            return m_r.farB;
    }
}

unsigned CHopProtectedPage::UnitOf(int index) const {
    CQelFe* fe = Radio(index);
    return fe ? fe->GetFeNumber() : 0;
}

// The page needs the hop and all four radios. If one is absent, m_bMissing is set and nothing is
// bound or registered, and the other methods test that flag before they touch the radios.
void CHopProtectedPage::BindHopItems() {
    m_r = TakeHopRadios(m_nHopItem);
    if (!m_r.hop || !m_r.nearA || !m_r.nearB || !m_r.farA || !m_r.farB) {
        m_bMissing = true;
        return;
    }
    // A pair supports modulation when both of its ends have capability 54. One capable pair is
    // enough to offer the setting: with pair A capable and pair B not, m_bModulation and
    // m_bMismatch are both true, and OnModulationChange then turns index 1 back.
    const bool pairA = HasCapability(54, UnitOf(0)) && HasCapability(54, m_r.farA);
    const bool pairB = HasCapability(54, UnitOf(1)) && HasCapability(54, m_r.farB);
    m_bModulation = pairA || pairB;
    m_bMismatch = pairA != pairB;
    // The scrambler needs capability 60 in all four radios and a far node that passes it, because
    // one radio without it would leave the hop with ends that cannot match.
    m_bScrambler = HasCapability(60, UnitOf(0)) && HasCapability(60, UnitOf(1)) && HasCapability(60, m_r.farA) &&
                   HasCapability(60, m_r.farB) && FarEndPassesScrambler(m_r.farNode);
    if (m_bScrambler) {
        CQelFe* pa = m_r.nearA->GetParentFe();
        CQelFe* pb = m_r.nearB->GetParentFe();
        // The parent units can only narrow the result. When either parent is absent or has unit
        // number 0, the answer from the radios above stands unchanged.
        if (pa && pb && pa->GetFeNumber() != 0 && pb->GetFeNumber() != 0)
            m_bScrambler = TypeText(pa) == "ORVU 19" && HasCapability(66, pa) && HasCapability(66, pb);
    }
    // The shared controls edit near A's items. The same settings in the other radios are tied to
    // them by the groups made at the end of this method.
    BindItem<CCfgCtrlCombo>(kAutoPower, FindItem(m_r.nearA, 1108));
    BindItem<CCfgCtrlCombo>(kInterleave, FindItem(m_r.nearA, 1110));
    if (m_bDiversity) {
        if (m_bScrambler) {
            BindItem<CCfgCtrlCombo>(kScramblerA, FindItem(m_r.nearA, 1564));
            BindItem<CCfgCtrlCombo>(kScramblerB, FindItem(m_r.nearB, 1564));
        }
    } else if (m_bScrambler) {
        BindItem<CCfgCtrlCombo>(kScrambler, FindItem(m_r.nearA, 1564));
    }
    if (m_bModulation) {
        BindItem<CCfgCtrlCombo>(ModulationId(), FindItem(m_r.nearA, 1534));
        BindItem<CCfgCtrlCombo>(kCurrentModCombo, FindItem(m_r.nearA, 1535));
    }
    // m_pair owns these range items, while Register and FrequencyLimits work with the raw pointer.
    // They must exist before the Register calls below.
    for (int p = 0; p < Pairs(); ++p) m_pair[p].range = std::make_unique<CCfgString>(20220u, nullptr);
    unsigned capUnit = 0, capBus = 0;
    // CapacityItem also fills in the unit and bus that go with the item, so the capacity is
    // registered with those values and not with near A's unit number. A null result leaves the
    // capacity control unbound.
    m_pNearCapacity = CapacityItem(m_r.nearA, capUnit, capBus);
    if (m_pNearCapacity) BindItem<CCfgCtrlCombo>(kCapacity, m_pNearCapacity);
    // Near A.
    const unsigned nA = UnitOf(0), nB = UnitOf(1), fA = UnitOf(2), fB = UnitOf(3);
    // Near A's item 1564 is registered once: here for HSB, or after the shared items below for
    // diversity. The two conditions exclude each other.
    if (!m_bDiversity && m_bScrambler) Register(FindItem(m_r.nearA, 1564), nA);
    if (m_bModulation) {
        Register(FindItem(m_r.nearA, 1534), nA);
        Register(FindItem(m_r.nearA, 1535), nA);
    }
    Register(FindItem(m_r.nearA, 1105), nA);
    Register(FindItem(m_r.nearA, 1280), nA);
    Register(m_pair[0].range.get(), nA);
    for (unsigned id : {1106u, 1108u, 1110u}) Register(FindItem(m_r.nearA, id), nA);
    if (m_bDiversity && m_bScrambler) Register(FindItem(m_r.nearA, 1564), nA);
    if (m_pNearCapacity) Register(m_pNearCapacity, capUnit, static_cast<int>(capBus));
    // Near B.
    Register(FindItem(m_r.nearB, 1105), nB);
    if (m_bDiversity) {
        Register(FindItem(m_r.nearB, 1280), nB);
        Register(m_pair[1].range.get(), nB);
    }
    for (unsigned id : {1106u, 1108u, 1110u}) Register(FindItem(m_r.nearB, id), nB);
    if (m_bScrambler) Register(FindItem(m_r.nearB, 1564), nB);
    if (m_bModulation && !m_bDiversity) {
        Register(FindItem(m_r.nearB, 1534), nB);
        Register(FindItem(m_r.nearB, 1535), nB);
    }
    // Far A and B.
    for (unsigned id : {1105u, 1280u, 1106u, 1108u, 1110u, 1277u}) Register(FindItem(m_r.farA, id), fA);
    if (m_bScrambler) Register(FindItem(m_r.farA, 1564), fA);
    if (m_bModulation) Register(FindItem(m_r.farA, 1534), fA);
    unsigned farUnit = 0, farBus = 0;
    // Both calls must succeed. If the second fails, the first may already have filled in
    // m_pFarCapacity, so the else branch clears it and onSetActive does not take an old capacity
    // from an unregistered item.
    if (m_r.farA->GetCapacity(m_pFarCapacity) >= 0 && m_r.farA->GetCapacityParams(farUnit, farBus) >= 0)
        Register(m_pFarCapacity, farUnit, static_cast<int>(farBus));
    else
        m_pFarCapacity = nullptr;
    for (unsigned id : {1105u, 1106u, 1108u, 1110u}) Register(FindItem(m_r.farB, id), fB);
    if (m_bScrambler) Register(FindItem(m_r.farB, 1564), fB);
    if (m_bModulation) Register(FindItem(m_r.farB, 1534), fB);
    if (m_bDiversity) {
        Register(FindItem(m_r.farB, 1280), fB);
        Register(FindItem(m_r.farB, 1277), fB);
    }
    // The BER gating time of both nodes.
    if (CQelNe* ne = Ne()) m_pNearGating = ne->SeekCfgObject(0, 1062, 1, static_cast<unsigned>(-1));
    // The far gating item takes its definition id from the near one and its first argument from
    // the hop's offset to kHopBase. Without a near item there is no far item either, and
    // GatingBlocked then passes two empty values.
    if (m_pNearGating) {
        Register(m_pNearGating, 0, 1);
        m_pFarGating = std::make_unique<CCfgUInt>(m_nHopItem - kHopBase, m_pNearGating->GetDefinitionId(), nullptr);
        Register(m_pFarGating.get(), 0, 1);
    }
    // Shared-setting groups.
    auto group = [this](std::initializer_list<CCfgObject*> items) {
        // Null items are skipped, so a radio that lacks a setting does not prevent the others from
        // being grouped.
        CCfgSharedGroup* g = AddSharedGroup();
        for (CCfgObject* i : items)
            if (i) AddToGroup(g, i);
    };
    auto four = [&](unsigned id) {
        group({FindItem(m_r.nearA, id), FindItem(m_r.nearB, id), FindItem(m_r.farA, id), FindItem(m_r.farB, id)});
    };
    // Item 1105 is a TX frequency and 1106 an RX frequency. In HSB both near radios send on the
    // frequency both far radios receive, so the four belong together. In diversity each pair has
    // its own frequency, and the groups are made per pair below.
    if (!m_bDiversity)
        group({FindItem(m_r.nearA, 1105), FindItem(m_r.nearB, 1105), FindItem(m_r.farA, 1106),
               FindItem(m_r.farB, 1106)});
    four(1110);
    four(1108);
    if (!m_bDiversity && m_bScrambler) four(1564);
    if (m_bModulation) four(1534);
    if (!m_bDiversity && m_bModulation) four(1535);
    if (m_bDiversity) {
        group({FindItem(m_r.nearA, 1105), FindItem(m_r.farA, 1106)});
        group({FindItem(m_r.nearB, 1105), FindItem(m_r.farB, 1106)});
        if (m_bScrambler) {
            group({FindItem(m_r.nearA, 1564), FindItem(m_r.farA, 1564)});
            group({FindItem(m_r.nearB, 1564), FindItem(m_r.farB, 1564)});
        }
    }
}

// Diversity pairs may be cabled crosswise, with near A talking to far B. That can only be told
// from the frequencies once they are read, so the straight groups made by BindHopItems are
// replaced here, before the base class does its check.
void CHopProtectedPage::CheckSharedSettings() {
    if (m_bDiversity && !m_bMissing) {
        CCfgObject* items[4] = {FindItem(m_r.nearA, 1105), FindItem(m_r.nearB, 1105), FindItem(m_r.farA, 1106),
                                FindItem(m_r.farB, 1106)};
        bool all = true;
        for (CCfgObject* i : items) all = all && i && i->IsReadAlready();
        // The && keeps PairsCrossed from running on a null or unread item, so a frequency still to
        // be read counts as not crossed.
        m_bCrossed = all && PairsCrossed(qelhop::UValue(items[0]), qelhop::UValue(items[1]), qelhop::UValue(items[2]),
                                         qelhop::UValue(items[3]));
        if (m_bCrossed) {
            // The straight groups must go first, or each item would sit in two groups. Example:
            // near A sends 7200000, near B 7300000, far A receives 7300000 and far B 7200000.
            // Regrouped, items 0 and 3 share 7200000 and items 1 and 2 share 7300000.
            RemoveSharedGroups(1105);
            CCfgSharedGroup* a = AddSharedGroup();
            AddToGroup(a, items[0]);
            AddToGroup(a, items[3]);
            CCfgSharedGroup* b = AddSharedGroup();
            AddToGroup(b, items[1]);
            AddToGroup(b, items[2]);
            if (m_bScrambler) {
                RemoveSharedGroups(1564);
                CCfgSharedGroup* c = AddSharedGroup();
                AddToGroup(c, FindItem(m_r.nearA, 1564));
                AddToGroup(c, FindItem(m_r.farB, 1564));
                CCfgSharedGroup* d = AddSharedGroup();
                AddToGroup(d, FindItem(m_r.nearB, 1564));
                AddToGroup(d, FindItem(m_r.farA, 1564));
            }
        }
    }
    CRhBinderPage::CheckSharedSettings();
}

// Works out the TX range of the end that is shown, for the capacity and modulation now selected.
// It first asks the radios, then falls back to a range text, and a bound of 0 means that no limit
// was found. It must run again whenever either selection changes, because onApply validates
// against the stored result.
void CHopProtectedPage::FrequencyLimits(int p) {
    const int capacity = ComboAttr(Binder(kCapacity));
    const int modulation = ComboAttr(Binder(ModulationId()));
    Pair& pair = m_pair[p];
    unsigned long low = 0, high = 0;
    // The far radio's range text the limits are from, when they are.
    const CCfgObject* limitsFrom = nullptr;
    CQelOrnisFe* nearX = p == 0 ? m_r.nearA : m_r.nearB;
    CQelFarOrnis* farX = p == 0 ? m_r.farA : m_r.farB;
    // A near radio is asked for its range only when modulation is supported. Otherwise both bounds
    // stay 0, which sends the code on to the range text. The far lambda has no such condition.
    auto nearRange = [&](CQelOrnisFe* fe, unsigned long& l, unsigned long& h) {
        l = h = 0;
        if (m_bModulation && fe) fe->GetTxFrequencyRange(capacity, modulation, l, h);
    };
    auto farRange = [&](CQelFarOrnis* fe, unsigned long& l, unsigned long& h) {
        l = h = 0;
        if (fe) fe->GetTxFrequencyRange(capacity, modulation, l, h);
    };
    // For HSB one frequency has to suit both radios at the shown end, so both ranges are fetched
    // and combined. Diversity uses the pair's own radio.
    if (pair.nearShown) {
        if (!m_bDiversity) {
            unsigned long la = 0, ha = 0, lb = 0, hb = 0;
            nearRange(m_r.nearA, la, ha);
            nearRange(m_r.nearB, lb, hb);
            std::tie(low, high) = Intersect(la, ha, lb, hb);
        } else {
            nearRange(nearX, low, high);
        }
        if (low == 0 || high == 0)
            if (const auto t = ParseFrequencyRange(ItemText(pair.range.get()))) std::tie(low, high) = *t;
    } else {
        if (!m_bDiversity) {
            unsigned long la = 0, ha = 0, lb = 0, hb = 0;
            farRange(m_r.farA, la, ha);
            farRange(m_r.farB, lb, hb);
            std::tie(low, high) = Intersect(la, ha, lb, hb);
        } else {
            farRange(farX, low, high);
        }
        // FarFrequencyRangeText fills in low and high and returns the item they came from.
        // ShowItemText receives that item along with the limits, unless they turn out to be
        // unknown.
        if (low == 0 || high == 0) limitsFrom = FarFrequencyRangeText(farX, low, high);
    }
    pair.low = low;
    pair.high = high;
    // No source: the frequency stays editable with a note, instead of every value being refused.
    pair.unknown = low == 0 || high == 0;
    m_spin[p]->setSpinRange(static_cast<int>(low), static_cast<int>(high));
    // With no TX item bound there is nothing to edit, so the field is disabled. Otherwise known
    // limits such as 7200000 and 7400000 are shown as "7200000...7400000 kHz".
    if (!Binder(kTxIds[p])) {
        ShowItemText(*this, kLimitIds[p], "TX frequency not available", nullptr);
        enableItem(kTxIds[p], false);
    } else {
        ShowItemText(*this, kLimitIds[p],
                     pair.unknown ? std::string("Limits unknown")
                                  : std::to_string(low) + "..." + std::to_string(high) + " kHz",
                     pair.unknown ? nullptr : limitsFrom);
        // The end not shown has its frequency too: one the node never gave is said beside the limits.
        if (ValueUnread(FindItem(pair.nearShown ? static_cast<CQelFe*>(farX) : nearX, 1105)))
            setItemText(kLimitIds[p], itemText(kLimitIds[p]) + (pair.nearShown ? "; far-end" : "; near-end") +
                                          " TX frequency not read");
    }
}

// Chooses which end of the pair the page shows and binds TX and RX from that one radio. When the
// near radio lacks either item the near end is kept. FrequencyLimits has to come last because it
// depends on nearShown and on the TX binding made here.
void CHopProtectedPage::BindFrequencyItems(int p) {
    CQelOrnisFe* nearX = p == 0 ? m_r.nearA : m_r.nearB;
    CQelFarOrnis* farX = p == 0 ? m_r.farA : m_r.farB;
    CCfgObject* tx = FindItem(nearX, 1105);
    CCfgObject* rx = FindItem(nearX, 1106);
    // A frequency the node never gave is no value to compare: the pair that was read decides.
    m_pair[p].nearShown = !(tx && rx) || ShowNearEndOf(tx, rx, FindItem(farX, 1105), FindItem(farX, 1106));
    CQelFe* shown = m_pair[p].nearShown ? static_cast<CQelFe*>(nearX) : farX;
    BindItem<CCfgCtrlUInt>(kTxIds[p], FindItem(shown, 1105));
    BindItem<CCfgCtrlUInt>(kRxFreqIds[p], FindItem(shown, 1106));
    FrequencyLimits(p);
}

void CHopProtectedPage::UpdateLimits() {
    for (int p = 0; p < Pairs(); ++p) FrequencyLimits(p);
}

// The interleave control depends on the selected modulation, so this runs on first activation and
// after each modulation change, once a refused choice has been put back.
void CHopProtectedPage::UpdateInterleaveState() {
    enableItem(kInterleave, InterleaveShown(m_bModulation, ComboIndex(Binder(ModulationId()))));
}

// Returns true, after telling the user, when the BER gating time forbids changes. It guards both
// the first activation and onApply.
bool CHopProtectedPage::GatingBlocked() {
    std::optional<unsigned> nearS, farS;
    // A time that has not been read stays empty instead of becoming 0, so GatingBlocks can tell
    // the two apart. The message prints 0 for it: near 60 with the far end unread reads as 60s and
    // 0s.
    if (m_pNearGating && m_pNearGating->IsReadAlready()) nearS = qelhop::UValue(m_pNearGating);
    if (m_pFarGating && m_pFarGating->IsReadAlready()) farS = qelhop::UValue(m_pFarGating.get());
    if (!GatingBlocks(nearS, farS)) return false;
    Exclaim("The protected hop BER gating time is outside the range for allowing changes to the hop settings.\n"
            "The maximum allowed value for the gating time is " +
                std::to_string(kMaxGatingTime) + "s.The current near-end value is " +
                std::to_string(nearS.value_or(0)) + "s and the far-end is " + std::to_string(farS.value_or(0)) +
                "s.\nThe near-end BER gating time can be changed from the NE Settings and then Performance "
                "Thresholds.",
            this);
    return true;
}

// Newly filled values can change the capacity or modulation that the limits depend on, so the
// limits are worked out again. The argument is not used.
void CHopProtectedPage::ShowOwnFilledValues(bool) {
    // The first activation fills them once it has bound the frequency items.
    if (m_bFirst || m_bMissing) return;
    if (m_bModulation) ShowComboText(*this, Binder(kCurrentModCombo), kCurrentModCombo, kCurrentMod);
    UpdateLimits();
}

// The setup runs on the first activation only; later ones return right after the base call. Its
// order matters: the crossed check precedes the group titles, and the frequency items are bound
// before their old values are taken.
bool CHopProtectedPage::onSetActive() {
    CRhBinderPage::onSetActive();
    if (!m_bFirst) return true;
    // With a unit missing the page still opens, showing the notice and its inputs disabled.
    // Clearing m_bFirst keeps this from being repeated.
    if (m_bMissing) {
        for (int id : {int(kTxFreq), int(kTxFreqB), int(kInterleave), int(kCapacity), int(kAutoPower),
                       int(kScrambler), int(kScramblerA), int(kScramblerB), ModulationId(), int(kFreqSpin),
                       int(kFreqSpinB)})
            enableItem(id, false);
        ShowDlgItem(kMissing, true);
        m_bFirst = false;
        return true;
    }
    if (m_bModulation) {
        ShowDlgItem(ModulationId(), true);
        ShowDlgItem(kModulationLabel, true);
        ShowDlgItem(kCurrentModLabel, true);
        ShowComboText(*this, Binder(kCurrentModCombo), kCurrentModCombo, kCurrentMod);
        ShowDlgItem(kCurrentMod, true);
    }
    // This is the index OnCapacityChange goes back to, so it is taken before the user can edit the
    // combo.
    m_nCapacityAtFirst = ComboIndex(Binder(kCapacity));
    UpdateInterleaveState();
    CheckSharedSettings();
    if (m_bScrambler) {
        if (m_bDiversity) {
            ShowScrambler(*this, kScramblerA, kScramblerLabelA);
            ShowScrambler(*this, kScramblerB, kScramblerLabelB);
        } else {
            ShowScrambler(*this, kScrambler, kScramblerLabel);
        }
    }
    for (int p = 0; p < Pairs(); ++p) BindFrequencyItems(p);
    const std::string format = RhString(IDS_RH_FREQ_FROM);
    if (!m_bDiversity) {
        const std::string source =
            m_pair[0].nearShown ? SlotName(m_r.nearA) : "far-end:" + m_r.farA->GetSlotName();
        if (auto* g = control<QGroupBox>(kSharedGroup))
            g->setTitle(fw::toQ(RhFormat(format, {g->title().toStdString(), source})));
    } else {
        // The far radio is picked by comparing p == 0 with m_bCrossed. For p 0 on a crossed hop
        // that is true != true, which is false and gives far B; for p 1 it is false != true, which
        // gives far A.
        for (int p = 0; p < 2; ++p) {
            CQelOrnisFe* nearX = p == 0 ? m_r.nearA : m_r.nearB;
            // Crossed pairs: each near radio talks to the other pair's far radio.
            CQelFarOrnis* farX = (p == 0) != m_bCrossed ? m_r.farA : m_r.farB;
            const std::string nearText = SlotName(nearX), farText = "far-end:" + farX->GetSlotName();
            const std::string source = m_pair[p].nearShown ? nearText + " to " + farText : farText + " to " + nearText;
            if (auto* g = control<QGroupBox>(p == 0 ? kHopOne : kHopTwo))
                g->setTitle(fw::toQ(RhFormat(format, {g->title().toStdString(), source})));
        }
    }
    // The capacity before editing is kept for the actor in onOK. Near A's item is preferred, and
    // far A's is used when the near one yields -1.
    m_oldCapacity = qelhop::Attr(m_pNearCapacity);
    if (m_oldCapacity == -1) m_oldCapacity = qelhop::Attr(m_pFarCapacity);
    // An unread TX frequency is no old frequency: the hop's step from it would be a guess.
    for (int p = 0; p < Pairs(); ++p)
        m_pair[p].oldFrequency =
            ValueUnread(BoundItem(kTxIds[p])) ? 0xFFFFFFFFu : qelhop::UValue(BoundItem(kTxIds[p]));
    updateData(false);
    // Returning false here leaves m_bFirst true, so the next activation goes through the setup and
    // this check again.
    if (GatingBlocked()) return false;
    m_bFirst = false;
    return true;
}

// Index 1 is the choice that can be refused. The two tests are independent, so a hop that fails
// both shows two warnings, and either one sets the selection back to 0.
void CHopProtectedPage::OnModulationChange() {
    auto* mod = dynamic_cast<CCfgCtrlCombo*>(Binder(ModulationId()));
    if (m_bModulation && ComboIndex(mod) == 1) {
        if (ModulationRefused(1, ComboIndex(Binder(kCapacity)))) {
            ModulationWarning(RhString(IDS_RH_MOD_CAPACITY), this);
            if (mod) mod->SetCurSel(0);
        }
        if (m_bMismatch) {
            ModulationWarning(RhString(IDS_RH_MOD_BREAKS_HOP), this);
            if (mod) mod->SetCurSel(0);
        }
    }
    // These run after a possible reset, so the interleave state and the limits match the
    // modulation that is finally selected.
    UpdateInterleaveState();
    UpdateLimits();
}

// A refused capacity goes back to the one selected at first activation, not to the last accepted
// choice. Opened at index 2, changed to 3 and then to a refused 4, the combo returns to 2.
void CHopProtectedPage::OnCapacityChange() {
    if (m_bModulation && CapacityRefused(ComboAttr(Binder(kCapacity)), ComboIndex(Binder(ModulationId())))) {
        ModulationWarning(RhString(IDS_RH_CAPACITY_MOD), this);
        if (auto* b = dynamic_cast<CCfgCtrlCombo*>(Binder(kCapacity))) b->SetCurSel(m_nCapacityAtFirst);
    }
    UpdateLimits();
}

// The checks run from those that need no answer to those that question the user, and a false
// return leaves before anything is stored. With units missing there is nothing to validate, so it
// goes straight to onOK.
bool CHopProtectedPage::onApply() {
    if (m_bMissing) {
        onOK();
        return true;
    }
    if (GatingBlocked()) return false;
    // The checks below read the bound items and not the controls, so the edits have to be
    // transferred first.
    updateData(true);
    for (int p = 0; p < Pairs(); ++p) {
        CCfgObject* tx = BoundItem(kTxIds[p]);
        // Unknown limits are skipped, since comparing with 0 would refuse every frequency.
        if (!tx || m_pair[p].unknown) continue;
        const unsigned long v = qelhop::UValue(tx);
        // Both ends of the range are allowed. With limits 7200000 and 7400000, the value 7200000
        // passes and 7199999 is stopped.
        if (v < m_pair[p].low || v > m_pair[p].high) {
            Stop(RhString(IDS_RH_FREQ_NOT_IN_BAND), this);
            return false;
        }
    }
    bool txEdited = false;
    for (int p = 0; p < Pairs(); ++p) txEdited |= BoundItem(kTxIds[p]) && BoundItem(kTxIds[p])->IsModified();
    if (txEdited) {
        // Every radio follows the edited TX frequency by its step; the spacing comes from the RX frequencies.
        std::vector<std::pair<std::string, bool>> unread;
        // The list pairs a name with an unread flag for each frequency the change depends on: the
        // old TX of each shown pair, then TX and RX of the four radios. 0xFFFFFFFF is the mark
        // onSetActive stored for a TX frequency that was not read.
        for (int p = 0; p < Pairs(); ++p)
            unread.emplace_back(m_pair[p].nearShown ? "near-end TX" : "far-end TX", m_pair[p].oldFrequency == 0xFFFFFFFFu);
        const auto add = [&](CQelFe* fe, const std::string& end) {
            unread.emplace_back(end + " TX", ValueUnread(FindItem(fe, 1105u)));
            unread.emplace_back(end + " RX", ValueUnread(FindItem(fe, 1106u)));
        };
        for (CQelFe* fe : {static_cast<CQelFe*>(m_r.nearA), static_cast<CQelFe*>(m_r.nearB)}) add(fe, "near-end");
        for (CQelFe* fe : {static_cast<CQelFe*>(m_r.farA), static_cast<CQelFe*>(m_r.farB)}) add(fe, "far-end");
        if (!FrequencyChangeAllowed(unread, this)) return false;
    }
    // These are the settings that call for the interruption question. An id with no bound item,
    // such as the second frequency in HSB, counts as unchanged.
    bool interrupting = false;
    for (int id : {kTxFreq, kTxFreqB, kInterleave, kCapacity}) interrupting |= BoundItem(id) && BoundItem(id)->IsModified();
    if (m_bModulation && BoundItem(ModulationId()) && BoundItem(ModulationId())->IsModified()) interrupting = true;
    if (interrupting && !AskYesNo(RhString(IDS_RH_INTERRUPT), this, true)) return false;
    // The result is not used, so this question cannot stop the apply. In HSB the second old
    // frequency is passed as 0xFFFFFFFF, the mark for no value.
    AskLevelling(*this, m_r.hop, m_pair[0].oldFrequency, m_bDiversity ? m_pair[1].oldFrequency : 0xFFFFFFFFu,
                 m_bDiversity ? "near radio A (the scrambler of each radio pair: its near radio's)" : "near radio A");
    return CRhBinderPage::onApply();
}

// Stores the edits, gives the actor its starting values and then runs it. The actor is null
// without a hop. When units are missing nothing is stored, but RunHopActor is still called.
void CHopProtectedPage::onOK() {
    CQelSetHopParamsActor* actor = m_r.hop ? m_r.hop->GetSetHopParamsActor(Link()) : nullptr;
    if (!m_bMissing) {
        Store({kTxFreq, kTxFreqB, kAutoPower, kInterleave, kCapacity});
        if (m_bScrambler) Store({kScrambler, kScramblerA, kScramblerB});
        if (actor) {
            // The old values must reach the actor before it runs, because the radios follow a TX
            // change by its step. An old 7200000 and a new 7228000 make a step of 28000.
            actor->SetOldCapacity(m_oldCapacity);
            actor->SetOldFrequency(m_pair[0].oldFrequency, m_bDiversity ? m_pair[1].oldFrequency : 0xFFFFFFFFu);
        }
        AskModulation(*this, m_bModulation ? BoundItem(ModulationId()) : nullptr);
    }
    // A cancelled run returns before SetDone, so the page is not marked as done.
    if (RunHopActor(*this, actor) == HopRun::Cancelled) return;
    SetDone(true);
}

// ---- individual settings

CHopPageZentriRadioSetting::CHopPageZentriRadioSetting(int hopItem, CPrgs* runner, CPrgsCfgActor* actor)
    : CRhBinderPage(336, runner, actor) {
    setTitle("ZentriVantor - Individual settings");
    auto* grid = new QGridLayout(this);
    // The slots are ordered near A, far A, near B, far B. The id tables, m_spin, m_low, m_high and
    // Radio on this page all use that order.
    for (int i = 0; i < 4; ++i) {
        m_spin[i] = new RhSpin(this);
        QGroupBox* g = nullptr;
        {
            g = new QGroupBox(this);
            addControl(kGroups[i], g);
            auto* f = new QFormLayout(g);
            auto* power = new QLineEdit(g);
            addControl(kPowers[i], power);
            auto* row = new QHBoxLayout;
            row->addWidget(power);
            // The spin was created as a child of the page and moves to the group box, which then
            // owns it through Qt. m_spin is a plain reference for later calls.
            m_spin[i]->setParent(g);
            addControl(kSpins[i], m_spin[i]);
            row->addWidget(m_spin[i]);
            row->addWidget(new QLabel(QStringLiteral("dBm"), g));
            auto* pl = new QLabel(i == 2 ? QStringLiteral("Maximum &TX power:") : QStringLiteral("&Maximum TX power:"), g);
            pl->setBuddy(power);
            f->addRow(pl, row);
            auto* limits = new QLabel(g);
            addControl(kLimits[i], limits);
            f->addRow(QStringLiteral("TX power limits:"), limits);
            auto* set = new QLineEdit(g);
            addControl(kSetPoints[i], set);
            auto* setRow = new QHBoxLayout;
            setRow->addWidget(set);
            setRow->addWidget(new QLabel(QStringLiteral("dB"), g));
            auto* sl = new QLabel(i == 2 ? QStringLiteral("ALCQ/ATPC set p&oint:") : QStringLiteral("&ALCQ/ATPC set point:"),
                                  g);
            sl->setBuddy(set);
            f->addRow(sl, setRow);
        }
        // Near radios land in the left column and far ones in the right, with one row per pair:
        // slot 3 goes to row 1, column 1.
        grid->addWidget(g, i / 2, i % 2);
        const int index = i;
        // The limits are read at the moment of the press, so values set later by Limits apply.
        // When SpinPress returns nothing, the position and the text stay as they are.
        m_spin[i]->onDeltaPos([this, index](int pos, int delta) {
            const auto next = SpinPress(pos, delta, m_low[index], m_high[index]);
            if (next) {
                m_spin[index]->setPosition(*next);
                setItemText(kPowers[index], std::to_string(*next));
            }
            return false;
        });
    }
    grid->setRowStretch(2, 1);
    m_r = TakeHopRadios(hopItem);
    // Without a hop the controls remain unbound. Unlike the first page, this one accepts a hop
    // with some radios missing and binds those that are there.
    if (!m_r.hop) return;
    // Near radios A and B map to slots 0 and 2. Each gets its own range item, which m_nearRange
    // must keep alive because Register and Limits use the raw pointer.
    for (int n = 0; n < 2; ++n) {
        CQelOrnisFe* fe = n == 0 ? m_r.nearA : m_r.nearB;
        if (!fe) continue;
        const unsigned u = fe->GetFeNumber();
        const int slot = n == 0 ? 0 : 2;
        m_nearRange[n] = std::make_unique<CCfgString>(20221u, nullptr);
        Register(FindItem(fe, 1107), u);
        Register(m_nearRange[n].get(), u);
        Register(FindItem(fe, 1109), u);
        BindItem<CCfgCtrlInt>(kPowers[slot], FindItem(fe, 1107));
        BindItem<CCfgCtrlInt>(kSetPoints[slot], FindItem(fe, 1109));
    }
    // Far radios A and B map to slots 1 and 3. They need no range item of their own here; item
    // 1278 is registered for them instead.
    for (int n = 0; n < 2; ++n) {
        CQelFarOrnis* fe = n == 0 ? m_r.farA : m_r.farB;
        if (!fe) continue;
        const unsigned u = fe->GetFeNumber();
        const int slot = n == 0 ? 1 : 3;
        BindItem<CCfgCtrlInt>(kPowers[slot], FindItem(fe, 1107));
        BindItem<CCfgCtrlInt>(kSetPoints[slot], FindItem(fe, 1109));
        Register(FindItem(fe, 1107), u);
        Register(FindItem(fe, 1109), u);
        Register(FindItem(fe, 1278), u);
    }
}

CHopPageZentriRadioSetting::~CHopPageZentriRadioSetting() = default;

CQelFe* CHopPageZentriRadioSetting::Radio(int i) const {
    switch (i) {
        case 0:
            return m_r.nearA;
        case 1:
            return m_r.farA;
        case 2:
            return m_r.nearB;
        default:
            return m_r.farB;
    }
}

// Refreshes the power limits of each radio that has an integer power item. On the first call a far
// radio without item 1278 is passed over and its stored bounds stay as they were; later calls work
// them out regardless.
void CHopPageZentriRadioSetting::Limits(bool first) {
    for (int i = 0; i < 4; ++i) {
        CQelFe* fe = Radio(i);
        auto* power = dynamic_cast<CCfgInt*>(FindItem(fe, 1107));
        if (!fe || !power) continue;
        const bool isFar = i == 1 || i == 3;
        PowerRange r;
        if (isFar) {
            auto* far = static_cast<CQelFarOrnis*>(fe);
            if (first && !FindItem(fe, 1278)) continue;
            r = FarPowerRange(far, -1, -1);
        } else {
            r = NearPowerRange(static_cast<CQelOrnisFe*>(fe), true, -1, -1, m_nearRange[i == 0 ? 0 : 1].get());
        }
        ApplyPowerLimits(*this, power, kLimits[i], m_spin[i], r);
        // The bounds are kept for two readers outside this method: the spin handler and the check
        // in onApply.
        m_low[i] = r.low;
        m_high[i] = r.high;
    }
}

// Later activations refresh the limits alone. The first one also sets the group titles, and a slot
// with no radio is titled as missing and has its three inputs disabled.
bool CHopPageZentriRadioSetting::onSetActive() {
    CRhBinderPage::onSetActive();
    if (!m_bFirst) {
        Limits(false);
        return true;
    }
    Limits(true);
    for (int i = 0; i < 4; ++i) {
        CQelFe* fe = Radio(i);
        auto* g = control<QGroupBox>(kGroups[i]);
        if (!g) continue;
        if (!fe) {
            g->setTitle(QStringLiteral("Unit missing"));
            for (int id : {kSpins[i], kPowers[i], kSetPoints[i]}) enableItem(id, false);
        } else if (i == 1 || i == 3) {
            g->setTitle(fw::toQ("Far-end:" + static_cast<CQelFarOrnis*>(fe)->GetSlotName()));
        } else {
            g->setTitle(fw::toQ(SlotName(fe) + ":" + TypeText(fe)));
        }
    }
    m_bFirst = false;
    return true;
}

// Slots without a bound power item are skipped, so a missing radio does not block the others. The
// first value refused ends the apply with nothing stored.
bool CHopPageZentriRadioSetting::onApply() {
    // Each radio's power inside its own limits, before anything is sent.
    for (int i = 0; i < 4; ++i)
        if (BoundItem(kPowers[i]) && !PowerTextAccepted(*this, kPowers[i], m_low[i], m_high[i])) return false;
    return CRhBinderPage::onApply();
}

// Works like onOK on the first page but passes no old values to the actor. Power and set point are
// stored slot by slot, and a cancelled run leaves the page not marked as done.
void CHopPageZentriRadioSetting::onOK() {
    CQelSetHopParamsActor* actor = m_r.hop ? m_r.hop->GetSetHopParamsActor(Link()) : nullptr;
    for (int i = 0; i < 4; ++i) Store({kPowers[i], kSetPoints[i]});
    if (RunHopActor(*this, actor) == HopRun::Cancelled) return;
    SetDone(true);
}
