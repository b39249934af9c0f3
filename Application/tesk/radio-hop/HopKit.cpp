/*
 * Helpers that take a radio hop's settings from the radio objects to the page and on to the node.
 * A hop item is resolved to its near and far radios, the range functions work out power limits
 * from those radios, and one PowerRange then narrows the item, the limit text and the spin
 * buttons. The modulation question can undo an edit and the levelling answer is stored on the hop,
 * so both belong before the actor's run. HopForm registers controls with the page by id, which is
 * how the other helpers reach them.
 */
#include "radio-hop/HopKit.h"

#include <algorithm>
#include <cstddef>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgString.h"
#include "base/Format.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/QelFarRadio.h"
#include "farend/SetHopParams.h"
#include "node-settings/CfgPropertyPage.h"
#include "node-settings/FarIdPages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SelectObjDlg.h"
#include "radio-hop/RadioKit.h"
#include "radio-hop/RadioRules.h"
#include "radio-hop/RhBinderPage.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Text.h"
#include "units/OrnisFe.h"

namespace radiohop {

// The result can be partly filled: farNode may be set while hop is null, and either radio of a
// pair may be missing, so callers test each pointer they use.
HopRadios TakeHopRadios(int hopItem) {
    HopRadios r;
    // Hop numbers start at 1: item kHopBase + 3 is hop 3, while kHopBase itself or anything below
    // it returns with every pointer null.
    const int hop = hopItem - kHopBase;
    if (hop <= 0) return r;
    r.farNode = FindFarNodeOfHop(hop);
    r.hop = r.farNode ? r.farNode->GetHop() : nullptr;
    if (!r.hop) return r;
    CQelPtrDoublet<CQelFe> nears;
    CQelPtrDoublet<CQelFarFe> fars;
    r.hop->GetNearRadio(nears);
    r.hop->GetFarRadio(fars);
    // The family test comes before the cast, and both must succeed. A radio that fails either one
    // becomes null, just like an empty slot of the pair.
    auto nearOf = [](CQelFe* fe) {
        return fe && IsFirstFamily(fe->IsA()) ? dynamic_cast<CQelOrnisFe*>(fe) : nullptr;
    };
    auto farOf = [](CQelFarFe* fe) {
        return fe && IsFirstFamily(fe->IsA()) ? dynamic_cast<CQelFarOrnis*>(fe) : nullptr;
    };
    r.nearA = nearOf(nears.a);
    r.nearB = nearOf(nears.b);
    r.farA = farOf(fars.a);
    r.farB = farOf(fars.b);
    return r;
}

CCfgObject* FindItem(CQelFe* unit, unsigned itemId) {
    return unit ? unit->FindCfgItem(itemId) : nullptr;
}

bool NearEndPassesScrambler(CQelFe* nearRadio) {
    CQelFe* parent = nearRadio ? nearRadio->GetParentFe() : nullptr;
    // Just one "TV" level is stepped over. The unit above it may be null, which the next test
    // covers.
    if (parent && TypeText(parent) == "TV") parent = parent->GetParentFe();
    const bool has = parent && parent->GetFeNumber() != 0;
    // A parent numbered 0 counts as no indoor unit. The && keeps HasCapability from being asked
    // about a null or unnumbered parent.
    return NearIndoorPassesScrambler(has, TypeText(parent), has && HasCapability(66, parent));
}

// A missing far node or an empty first indoor slot answers true, so an unknown far end does not
// rule the scrambler out. The second slot of the pair is not consulted.
bool FarEndPassesScrambler(CQelFarNode* farNode) {
    if (!farNode) return true;
    CQelPtrDoublet<CQelFarFe> ius;
    farNode->GetIndoorUnit(ius);
    if (!ius.a) return true;
    std::string type;
    ius.a->GetFeTypeName(type);
    return FarIndoorPassesScrambler(type, HasCapability(66, ius.a));
}

// The radio's own range is tried first and the range text second. When neither serves, known stays
// false and low and high are not to be used as limits; ApplyPowerLimits replaces them in that
// case.
PowerRange NearPowerRange(CQelOrnisFe* radio, bool modulation, int capacity, int modulationAttr, CCfgString* text) {
    PowerRange r;
    if (modulation && radio) radio->GetTxPowerRange(capacity, modulationAttr, r.low, r.high);
    if (PowerLimitSource(r.low, r.high, false) == LimitSource::Model) {
        r.known = true;
        return r;
    }
    if (text && text->IsReadAlready())
        if (const auto t = ParsePowerRange(text->GetValue())) {
            // Both limits are replaced together, so a range is not mixed from the model and the
            // text. Text that does not parse leaves known false.
            r = {t->first, t->second, true};
        }
    return r;
}

PowerRange FarPowerRange(CQelFarOrnis* radio, int capacity, int modulationAttr) {
    PowerRange r;
    if (!radio) return r;
    radio->GetTxPowerRange(capacity, modulationAttr, r.low, r.high);
    if (PowerLimitSource(r.low, r.high, false) == LimitSource::Model) {
        r.known = true;
        return r;
    }
    CCfgString* text = nullptr;
    int step = 1;
    // The order of these tests matters: text is null until the first call succeeds, and the
    // parameters are asked for only once that item has been read. The step is received but not
    // passed on.
    if (radio->GetTxPowerRangeCfgItem(text) >= 0 && text->IsReadAlready() &&
        radio->GetMaxTxPowerParams(r.low, r.high, step) >= 0)
        r.known = true;
    return r;
}

const CCfgObject* FarFrequencyRangeText(CQelFarOrnis* radio, unsigned long& low, unsigned long& high) {
    unsigned long step = 0;
    int stepAttr = 0;
    CCfgString* text = nullptr;
    if (!radio || radio->GetTxFrequencyParams(low, high, step, stepAttr) < 0 ||
        radio->GetTxFrequencyRangeCfgItem(text) < 0) {
        // The first call may have filled low and high before the second one failed, so both are
        // cleared to match the null result.
        low = high = 0;
        return nullptr;
    }
    return text;
}

std::pair<int, int> DefinitionLimits(CCfgInt* item) {
    if (!item) return {-326, 326};
    // ApplyPowerLimits changes the minimum and maximum of the item itself, so the limits come from
    // a temporary item built on the same definition id. Reading them from the item would return
    // the last narrowed range.
    CCfgInt probe(item->GetDefinitionId(), nullptr);
    return {static_cast<int>(probe.GetMin()), static_cast<int>(probe.GetMax())};
}

// The range is also an output: when it is not known, its low and high become the definition's
// limits while known stays false. The caller then holds limits it can check against, although the
// page shows "Not read". A null item returns first, leaving text, spin and range untouched.
void ApplyPowerLimits(CCfgPropertyPage& page, CCfgInt* item, int limitsId, RhSpin* spin, PowerRange& range) {
    if (!item) return;
    if (!range.known) std::tie(range.low, range.high) = DefinitionLimits(item);
    std::string unit;
    item->GetUnit(unit);
    page.setItemText(limitsId, range.known ? base::withUnit(std::to_string(range.low), unit) + "..." +
                                                 base::withUnit(std::to_string(range.high), unit)
                                           : std::string("Not read"));
    item->SetMin(range.low);
    item->SetMax(range.high);
    if (spin) spin->setSpinRange(range.low, range.high);
}

// True also covers the cases with nothing to check: no such control, a disabled one, or a value
// left unread. On false the user has already seen the message, so the caller only has to stop.
bool PowerTextAccepted(CRhBinderPage& page, int editId, int low, int high) {
    if (!page.control<QWidget>(editId) || !page.control<QWidget>(editId)->isEnabled()) return true;
    if (LeftNotRead(page.Binder(editId))) return true;
    const std::uint32_t id = CheckTxPower(page.itemText(editId), low, high);
    if (id == 0) return true;
    std::string text = RhString(id);
    // Only the range message is filled in with the two limits; any other message is shown as it
    // stands.
    if (id == IDS_RH_POWER_RANGE) text = RhFormat(text, {std::to_string(low), std::to_string(high)});
    Stop(text, &page);
    return false;
}

void ShowScrambler(CCfgPropertyPage& page, int comboId, int labelId) {
    page.ShowDlgItem(labelId, true);
    page.ShowDlgItem(comboId, true);
    // The third entry goes unless it is the current one, so a selected value does not vanish from
    // the list. With three entries and index 0 two remain, and a second call then removes nothing
    // because of the count test.
    if (auto* c = page.control<QComboBox>(comboId); c && c->currentIndex() != 2 && c->count() > 2) c->removeItem(2);
}

// The handler keeps a reference to the page and calls its copy of range at each press, so limits
// that change later are respected. The page must therefore outlive the spin's use of the handler.
void BindSpin(CCfgPropertyPage& page, RhSpin* spin, int editId, std::function<std::pair<long, long>()> range,
              long step) {
    if (!spin) return;
    spin->onDeltaPos([&page, spin, editId, range, step](int pos, int delta) {
        const auto [low, high] = range();
        // The typed number takes precedence over the spin's own position, which serves only when
        // the text does not parse. With "12" in the field, a step of 5 and a delta of 1, next is
        // 17; if high is 15, the field and the spin stay as they were.
        const long from = ParseSigned(page.itemText(editId)).value_or(pos);
        const long next = from + delta * step;
        if (next < low || next > high) return false;
        spin->setPosition(static_cast<int>(next));
        page.setItemText(editId, std::to_string(next));
        // An accepted step also returns false, because the spin and the field have both been set
        // here already.
        return false;
    });
}

void AskModulation(CCfgPropertyPage& page, CCfgObject* modulation) {
    // The item is tested and not the combo, so the page's choice must have reached the item before
    // this is called.
    if (!modulation || !modulation->IsModified()) return;
    if (qelhop::Attr(modulation) == 1) return;
    if (!AskYesNo(RhString(IDS_RH_MOD_QUESTION), &page)) modulation->Restore();
}

bool AskSetAlike(const std::vector<std::string>& settings, const std::string& whom, const std::string& to,
                 QWidget* parent, bool interrupts) {
    std::string list;
    // Joins the names as a sentence would: one gives "A", two give "A and B", three give "A, B and
    // C". The caller passes at least one name, or the question has a gap in it.
    for (std::size_t i = 0; i < settings.size(); ++i)
        list += (i == 0 ? "" : i + 1 == settings.size() ? " and " : ", ") + settings[i];
    return AskYesNo(whom + " do not hold the same " + list +
                        ", and you did not change these settings.\n\nDo you want OK to set them alike, to the "
                        "settings of " + to + "?" +
                        (interrupts ? " This may interrupt the operation of this radio hop while the alterations "
                                      "are taking effect."
                                    : "") +
                        "\n\nNo leaves them as they are and sends only your changes.",
                    parent, true);
}

void AskLevelling(CCfgPropertyPage& page, CQelFarHop* hop, unsigned oldFrequencyA, unsigned oldFrequencyB,
                  const std::string& whose) {
    if (!hop) return;
    // Cleared before anything can return, so that a Yes from an earlier question does not carry
    // over when nothing differs now.
    hop->SetLevelUnedited(false);
    const std::vector<std::string> differ = hop->UneditedDifferences({oldFrequencyA, oldFrequencyB});
    if (differ.empty()) return;
    // Only the frequency, interleaving, capacity and modulation cut the payload while they change (as the
    // question about an edit of them says); ALCQ and the scrambler do not.
    bool interrupts = false;
    // The differences arrive as names, so the match is by SettingName's text; both sides must keep
    // using the same names or the warning about interruption is lost.
    for (qelhop::Setting s : {qelhop::Setting::Frequency, qelhop::Setting::Interleaving, qelhop::Setting::Modulation,
                              qelhop::Setting::Capacity})
        interrupts |= std::find(differ.begin(), differ.end(), qelhop::SettingName(s)) != differ.end();
    hop->SetLevelUnedited(AskSetAlike(differ, "The radios of this hop", whose, &page, interrupts));
}

HopRun RunHopActor(CCfgPropertyPage& page, CQelSetHopParamsActor* actor) {
    int unfinished = 0;
    // The siblings report through the address of unfinished, passed as an integer. The count has
    // to include this page: 1 means it is the last, and any other count returns without running
    // the actor.
    page.querySiblings(CCfgPropertyPage::kQueryCountUnfinished, reinterpret_cast<std::intptr_t>(&unfinished));
    if (unfinished != 1 || !actor) return HopRun::NotLast;
    // The failure list decides the outcome below, so entries from a previous run must be gone
    // before this one starts.
    actor->ForgetFailures();
    CPrgs runner(IDS_RH_SETTING_HOP, false, &page);
    runner.SetActor(actor);
    const long r = runner.Send();
    // A later good write does not make up for an earlier refused one: every failed item is shown.
    const bool failed = !actor->GetFailureList().empty();
    if (r >= 0 && !failed) return HopRun::Done;
    // These three codes mean the run was stopped; any other negative result is treated as a
    // failure and goes to the result dialog.
    const bool stopped = r == RESULT_CANCELLED || r == QEL_E_CANCELLED || r == QEL_E_STOPPED;
    if (stopped && page.GetSheetActor()) {
        // The sheet's other edits are not sent after a Cancel either: they are named with the hop's. The
        // ends of one setting (one name) go together, so that a setting the run named keeps its own words.
        std::vector<std::vector<QelHopEnd>> edits;
        for (const CPrgsCfgObject& entry : page.GetSheetActor()->Entries()) {
            if (!entry.m_pItem || !entry.m_pItem->IsModified()) continue;
            const QelHopEnd end{entry.m_pItem, static_cast<unsigned>(entry.m_nUnit)};
            // Each inner list is created with one end in it, so front() has an element. Entries A,
            // B, A become two lists, the first holding both ends of A.
            const auto same = std::find_if(edits.begin(), edits.end(), [&](const std::vector<QelHopEnd>& ends) {
                return ends.front().item->GetName() == end.item->GetName();
            });
            if (same != edits.end())
                same->push_back(end);
            else
                edits.push_back({end});
        }
        qelhop::NameUnsent(actor, edits, QEL_E_STOPPED);
    }
    // The list is read again instead of using failed, since NameUnsent was given the actor in
    // between. A stopped run with an empty list shows no dialog.
    if (!stopped || !actor->GetFailureList().empty()) {
        CPrgsResultDlg dlg(actor, &page);
        dlg.m_nMessageId = tesk::IDS_NS_NO_COMMUNICATION;
        dlg.Show(32513, r);
    }
    // Done says the run was not stopped, not that every write succeeded: it is also returned after
    // failures were shown.
    return stopped ? HopRun::Cancelled : HopRun::Done;
}

// The vertical layout is installed on the page itself, and a Qt widget takes just one, so a page
// gets a single HopForm. The form rows sit on top and whatever is added later goes below them.
HopForm::HopForm(CCfgPropertyPage* page)
    : m_page(page), m_layout(new QVBoxLayout(page)), m_form(new QFormLayout) {
    m_layout->addLayout(m_form);
}

// A labelId of 0 leaves the label unregistered, so the page cannot reach it by id. The buddy link
// makes an & shortcut in the label move the focus to the field.
void HopForm::Edit(int id, const char* label, bool readOnly, RhSpin* spin, int spinId, int labelId) {
    auto* e = new QLineEdit(m_page);
    e->setReadOnly(readOnly);
    m_page->addControl(id, e);
    auto* l = new QLabel(QString::fromUtf8(label), m_page);
    if (labelId) m_page->addControl(labelId, l);
    l->setBuddy(e);
    if (!spin) {
        m_form->addRow(l, e);
        return;
    }
    m_page->addControl(spinId, spin);
    auto* row = new QHBoxLayout;
    row->addWidget(e);
    row->addWidget(spin);
    m_form->addRow(l, row);
}

// A hidden row hides the label as well as the combo. To show it later both must be shown, which by
// id needs a labelId other than 0.
void HopForm::Combo(int id, const char* label, int labelId, bool hidden) {
    auto* c = new QComboBox(m_page);
    m_page->addControl(id, c);
    auto* l = new QLabel(QString::fromUtf8(label), m_page);
    if (labelId) m_page->addControl(labelId, l);
    l->setBuddy(c);
    m_form->addRow(l, c);
    if (hidden) {
        c->hide();
        l->hide();
    }
}

void HopForm::Current(int comboId, int staticId, int labelId) {
    auto* c = new QComboBox(m_page);
    // The combo is put in no layout and stays a hidden child of the page; the row belongs to the
    // label and the static text.
    c->hide();
    m_page->addControl(comboId, c);
    auto* s = new QLabel(QStringLiteral("---"), m_page);
    auto* l = new QLabel(QStringLiteral("Current:"), m_page);
    m_page->addControl(staticId, s);
    m_page->addControl(labelId, l);
    m_form->addRow(l, s);
    l->hide();
    s->hide();
}

// The group is returned without being placed, so the caller adds it to a layout. Its controls are
// children of the group and are hidden or disabled along with it.
QGroupBox* HopForm::PowerGroup(int groupId, const char* title, int powerId, RhSpin* spin, int spinId, int limitsId,
                               int setPointId, int limitsLabelId) {
    auto* g = new QGroupBox(QString::fromUtf8(title), m_page);
    m_page->addControl(groupId, g);
    auto* f = new QFormLayout(g);
    auto* power = new QLineEdit(g);
    m_page->addControl(powerId, power);
    auto* row = new QHBoxLayout;
    row->addWidget(power);
    if (spin) {
        // The spin is made by the caller, so it is moved under the group to follow the group's
        // state. With no spin, spinId is ignored.
        spin->setParent(g);
        m_page->addControl(spinId, spin);
        row->addWidget(spin);
    }
    row->addWidget(new QLabel(QStringLiteral("dBm"), g));
    auto* powerLabel = new QLabel(QStringLiteral("&Maximum TX power:"), g);
    powerLabel->setBuddy(power);
    f->addRow(powerLabel, row);
    auto* limits = new QLabel(g);
    m_page->addControl(limitsId, limits);
    auto* limitsLabel = new QLabel(QStringLiteral("TX power limits:"), g);
    if (limitsLabelId) m_page->addControl(limitsLabelId, limitsLabel);
    f->addRow(limitsLabel, limits);
    auto* set = new QLineEdit(g);
    m_page->addControl(setPointId, set);
    auto* setRow = new QHBoxLayout;
    setRow->addWidget(set);
    setRow->addWidget(new QLabel(QStringLiteral("dB"), g));
    auto* setLabel = new QLabel(QStringLiteral("ALCQ/ATPC set p&oint:"), g);
    setLabel->setBuddy(set);
    f->addRow(setLabel, setRow);
    return g;
}

void HopForm::Add(QLayout* layout) {
    m_layout->addLayout(layout);
}

void HopForm::Add(QWidget* widget) {
    m_layout->addWidget(widget);
}

// A null item answers false, so callers that need a value must test the pointer as well, as
// ShowNearEndOf does.
bool ValueUnread(const CCfgObject* item) {
    return item && item->HoldsNoNodeValue();
}

bool ShowNearEndOf(CCfgObject* nearTx, CCfgObject* nearRx, CCfgObject* farTx, CCfgObject* farRx) {
    const auto known = [](CCfgObject* tx, CCfgObject* rx) { return tx && rx && !ValueUnread(tx) && !ValueUnread(rx); };
    if (known(nearTx, nearRx)) return ShowNearEnd(qelhop::UValue(nearTx), qelhop::UValue(nearRx));
    // The far pair answers for the far end, hence the negation: a far TX above its RX makes
    // ShowNearEnd true, and the result false selects the far end.
    if (known(farTx, farRx)) return !ShowNearEnd(qelhop::UValue(farTx), qelhop::UValue(farRx));
    return true;
}

bool FrequencyChangeAllowed(const std::vector<std::pair<std::string, bool>>& endsUnread, QWidget* parent) {
    std::vector<std::string> names;
    // Only unread ends are collected, and a name given twice is listed once, so two unread entries
    // called "A" still read as "A frequency was".
    for (const auto& [name, unread] : endsUnread)
        if (unread && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    if (names.empty()) return true;
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    Stop("The " + list + (names.size() == 1 ? " frequency was" : " frequencies were") +
             " not read from the node. The other end of the hop moves by the same step as the changed one, and "
             "that step is not known: close the settings and open them again to read the frequencies before "
             "changing them.",
         parent);
    return false;
}

void HopForm::Warning() {
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(m_page);
    icon->setPixmap(m_page->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("Changing these settings will interrupt the operation of this radio hop "
                                           "while the alterations are taking effect."),
                            m_page);
    text->setWordWrap(true);
    row->addWidget(icon);
    row->addWidget(text, 1);
    m_layout->addLayout(row);
    // The stretch takes up the space left at the bottom, so this is called last; a widget added
    // afterwards would be pushed below the gap.
    m_layout->addStretch();
}

}  // namespace radiohop
