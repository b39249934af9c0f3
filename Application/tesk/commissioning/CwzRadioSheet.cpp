// The commissioning wizard's radio stage: the radio and channel pages, the bus capacities the radios
// follow, the resets after sending and the start of the second-family commissioning.
#include <memory>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "commissioning/CwzBranching.h"
#include "commissioning/CwzBusScan.h"
#include "commissioning/CwzChannel.h"
#include "commissioning/CwzHopMonitor.h"
#include "commissioning/CwzRadio.h"
#include "commissioning/CwzRadioRules.h"
#include "commissioning/CwzSheet.h"
#include "families/FamilyNe.h"
#include "node-settings/NeSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/ProtectionPage.h"
#include "radio-hop/PolviRadioPages.h"
#include "radio-hop/RadioKit.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Interaction.h"
#include "units/LumoFe.h"

using tesk::cfgPageEnvironment;

namespace {
constexpr unsigned kUnitReset = 20297;        // "Unit reset command"
constexpr unsigned kCapacityWaitText = 61499;  // "Waiting after changing capacity ..."
constexpr int kCapacityWaitSeconds = 35;
}  // namespace

// Makes a page the first time its dialog and unit are asked for and hands out the same one
// afterwards, so entries survive a change of route. The map owns the pages and the sheet gets
// plain pointers. `index` counts only at creation, which is why AddRadioPages sets it again on a
// first-family page. An unknown dialog number gives null.
CCfgPropertyPage* CCwzPropertySheet::RadioPage(int dialog, unsigned unit, int index) {
    auto& slot = m_radioPages[{dialog, unit}];
    if (slot) return slot.get();
    switch (dialog) {
        case 514:
            slot = std::make_unique<CCwzPage08>(*this, unit, index);
            break;
        case 515:
            slot = std::make_unique<CCwzPage09>(*this, unit, index);
            break;
        case 516:
            slot = std::make_unique<CCwzPage10>(*this, unit, index);
            break;
        case 540:
            slot = std::make_unique<CCwzPage105>(*this, unit, index);
            break;
        default:
            break;
    }
    return slot.get();
}

// Slots count from 1 and a stored unit of 0 marks an empty slot. The lookup uses find, so asking
// for a page never creates one.
CCwzPage08* CCwzPropertySheet::FirstFamily(int slot) const {
    if (slot < 1 || slot > 4 || !m_firstSlots[slot - 1]) return nullptr;
    auto it = m_radioPages.find({514, static_cast<unsigned>(m_firstSlots[slot - 1])});
    return it == m_radioPages.end() ? nullptr : dynamic_cast<CCwzPage08*>(it->second.get());
}

CCwzPage08* CCwzPropertySheet::FirstFamilyProtected() const {
    if (!m_firstProtected) return nullptr;
    auto it = m_radioPages.find({514, static_cast<unsigned>(m_firstProtected)});
    return it == m_radioPages.end() ? nullptr : dynamic_cast<CCwzPage08*>(it->second.get());
}

namespace {
// Shared lookup behind the three second-family getters, which differ only in dialog number and
// page class. An empty slot, a page not yet made or one of another class gives null.
template <class Page>
Page* SecondFamilyPage(const std::map<std::pair<int, unsigned>, std::unique_ptr<CCfgPropertyPage>>& pages,
                       const int (&units)[4], int dialog, int slot) {
    if (slot < 1 || slot > 4 || !units[slot - 1]) return nullptr;
    auto it = pages.find({dialog, static_cast<unsigned>(units[slot - 1])});
    return it == pages.end() ? nullptr : dynamic_cast<Page*>(it->second.get());
}
}  // namespace

CCwzPage09* CCwzPropertySheet::SecondFamily(int slot) const {
    return SecondFamilyPage<CCwzPage09>(m_radioPages, m_secondSlots, 515, slot);
}
CCwzPage10* CCwzPropertySheet::ChannelList(int slot) const {
    return SecondFamilyPage<CCwzPage10>(m_radioPages, m_secondSlots, 516, slot);
}
CCwzPage105* CCwzPropertySheet::AutosearchChannels(int slot) const {
    return SecondFamilyPage<CCwzPage105>(m_radioPages, m_secondSlots, 540, slot);
}

// Can be called repeatedly: the page is made once and added only while the sheet does not hold it.
void CCwzPropertySheet::AddBranchingPage() {
    if (m_plan.tresk) return;
    if (!m_branching) m_branching = std::make_unique<CCwzPage07>(*this);
    if (pageIndex(m_branching.get()) < 0) addPage(m_branching.get());
}

// Takes the units from the plan into the slot arrays, makes their pages and adds those that can be
// shown at once. First-family pages all go in here. Of the second family only slot 1's page does,
// because what follows it depends on the choices made there; AddSummaryPage(slot, mode) extends
// the route later. Positions are set again on every call, since a page from an earlier pass still
// carries its old hop state.
void CCwzPropertySheet::AddRadioPages() {
    auto append = [this](CCfgPropertyPage* p) {
        if (p && pageIndex(p) < 0) addPage(p);
    };
    // Without protection equipment the protected radio counts as absent, even if the plan names
    // one. Its page takes index 0, ahead of the four slots numbered 1 to 4.
    m_firstProtected = m_protectionEquipment > 0 ? m_plan.protectedSingle : 0;
    if (m_firstProtected) {
        auto* page = static_cast<CCwzPage08*>(RadioPage(514, static_cast<unsigned>(m_firstProtected), 0));
        page->SetIndex(0);
        page->SetPosition(RadioPosition(static_cast<unsigned>(m_firstProtected)));
        append(page);
    }
    for (int i = 0; i < 4; ++i) {
        m_firstSlots[i] = m_plan.firstFamily[i];
        if (!m_firstSlots[i]) continue;
        auto* page = static_cast<CCwzPage08*>(RadioPage(514, static_cast<unsigned>(m_firstSlots[i]), i + 1));
        page->SetIndex(i + 1);
        page->SetPosition(RadioPosition(static_cast<unsigned>(m_firstSlots[i])));
        append(page);
    }
    for (int i = 0; i < 4; ++i) {
        m_secondSlots[i] = m_plan.secondFamily[i];
        if (!m_secondSlots[i]) continue;
        const auto unit = static_cast<unsigned>(m_secondSlots[i]);
        auto* radio = static_cast<CCwzPage09*>(RadioPage(515, unit, i + 1));
        radio->SetPosition(RadioPosition(unit));
        // The two channel pages are only made here, not added to the sheet. ChannelList and
        // AutosearchChannels merely look pages up, so AddSummaryPage would find nothing without
        // this.
        RadioPage(516, unit, i + 1);
        RadioPage(540, unit, i + 1);
    }
    // With no radio in slot 1, slot 0 and mode -1 lead NextAfterRadio straight to the summary.
    if (CCwzPage09* first = SecondFamily(1))
        append(first);
    else
        AddSummaryPage(0, -1);
}

// Extends the route behind second-family page `slot`: its channel page if it needs one, then the
// next radio page, or the summary when no radio follows. For a connected Master in slot 1 set to
// autosearch, with slot 2 in use, the mode is 1, so the autosearch channels and slot 2's page are
// added and the summary has to wait.
void CCwzPropertySheet::AddSummaryPage(int slot, int channelMode) {
    // Pages behind the active one belong to an earlier choice and are taken out before the route
    // is built again. They stay in the page map with their entries. Slot 0 removes nothing, which
    // keeps the first-family pages just added.
    if (slot != 0)
        while (pageCount() > activeIndex() + 1) removePage(activeIndex() + 1);
    bool present[4];
    for (int i = 0; i < 4; ++i) present[i] = m_secondSlots[i] != 0;
    const tesk::cwz::NextPages next =
        tesk::cwz::NextAfterRadio(slot, channelMode, cfgPageEnvironment().ConnectionState() == 2, present);
    CCfgPropertyPage* channel = nullptr;
    if (next.channelPage == 0) channel = ChannelList(slot);
    if (next.channelPage == 1) channel = AutosearchChannels(slot);
    if (channel && pageIndex(channel) < 0) addPage(channel);
    if (next.nextRadioSlot) {
        if (CCwzPage09* radio = SecondFamily(next.nextRadioSlot); radio && pageIndex(radio) < 0) addPage(radio);
        return;
    }
    AddSummaryPage();
}

// Starts the radios slot by slot and returns one line for each start that failed or was cancelled.
// A failure does not stop the remaining slots. A radio skipped for refused channels adds no line
// here.
std::vector<std::string> CCwzPropertySheet::StartSecondFamilyCommissioning() {
    std::vector<std::string> failures;
    for (int slot = 1; slot <= 4; ++slot)
        if (CCwzPage09* page = SecondFamily(slot)) {
            // A radio that refused its channels was told so when they were sent; it is not started.
            bool refused = false;
            // Both channel pages exist for each radio, but only one that is in the sheet was part
            // of the route. A page left out must not hold the radio back.
            for (CCwzChannelPageBase* channels :
                 {static_cast<CCwzChannelPageBase*>(ChannelList(slot)),
                  static_cast<CCwzChannelPageBase*>(AutosearchChannels(slot))})
                refused |= channels && pageIndex(channels) >= 0 && !channels->ChannelsTaken();
            if (refused) continue;
            const long r = page->StartCommissioning();
            // Started, the radio's mode is its commissioning's: nothing to give back on leaving.
            if (r >= 0) ForgetRadioMode(page->Unit());
            const std::string f = tesk::cwz::RadioOperationFailure("Starting the commissioning", page->Title(), r);
            if (!f.empty()) failures.push_back(f);
        }
    return failures;
}

// Walks the pages in the sheet, not the page map, so radios and channel pages off the chosen route
// send nothing. AddSummaryPage puts a channel page behind its radio's page, so a radio is prepared
// before its channels are sent.
void CCwzPropertySheet::SendRadioPreparations() {
    for (int i = 0; i < pageCount(); ++i) {
        if (auto* radio = dynamic_cast<CCwzPage09*>(page(i)))
            radio->PrepareOnNode();
        else if (auto* channels = dynamic_cast<CCwzChannelPageBase*>(page(i)))
            channels->SendChoiceToRadio();
    }
}

// emplace keeps the first mode noted for a unit. A second preparation finds the radio already
// switched, and noting that mode would lose the one to give back.
void CCwzPropertySheet::NoteRadioMode(unsigned unit, unsigned mode) {
    if (mode == 0 || mode == 2) m_radioModes.emplace(unit, mode);
}

// Sends the noted modes back, for one unit or, with `only` 0, for all of them. Radios given back
// and radios left as they are come back as two lists of names. With `tell` false the caller
// reports the latter itself, as AfterSend does to show a single box.
CCwzPropertySheet::RadioModesBack CCwzPropertySheet::RestoreRadioModes(unsigned only, QWidget* parent, bool tell) {
    auto& env = cfgPageEnvironment();
    RadioModesBack back;
    for (auto it = m_radioModes.begin(); it != m_radioModes.end();) {
        if (only && it->first != only) {
            ++it;
            continue;
        }
        const unsigned unit = it->first, mode = it->second;
        auto* fe = dynamic_cast<CQelLumoFe*>(radiohop::FindUnit(unit));
        // Starts as a failure, so a radio no longer found, or a node no longer connected, counts
        // as left without anything being sent. If the unit itself is gone its entry is dropped
        // too, as no later attempt could address it; offline, the entry stays.
        long r = QEL_E_FAIL;
        if (fe && env.ConnectionState() == 2 && env.Link())
            r = radiohop::RunOnWorker(
                -1, true, [&](CQelProgressInfo& p) { return fe->ChangeRadioMode(env.Link(), mode, &p); }, parent);
        const std::string name =
            fe ? tesk::cwz::RadioTitle("PolviVantor", radiohop::SlotName(fe)) : "unit " + std::to_string(unit);
        (r < 0 ? back.left : back.restored).push_back(name);
        // A return refused, unanswered or with its answer lost stays recorded: the next road out of
        // the step sends it again.
        it = r < 0 && fe ? std::next(it) : m_radioModes.erase(it);
    }
    if (tell && !back.left.empty())
        fw::interaction().message(LeftReceivingText(back.left), fw::kOk | fw::kIconError, 0, parent);
    return back;
}

std::string CCwzPropertySheet::LeftReceivingText(const std::vector<std::string>& left) {
    std::string text =
        "These outdoor units could not be returned to transmitting: they stay in Receiving only (RX), and "
        "their hops stay down until they transmit again:";
    for (const std::string& name : left) text += "\n" + name;
    return text;
}

// The bus scan part runs only if a scan page was made, while the radio modes are given back either
// way.
void CCwzPropertySheet::UndoNodeStates() {
    QWidget* parent = parentWidget() ? parentWidget() : this;
    if (m_busScan) {
        m_busScan->PowerOffEmptyBuses(parent);
        m_busScan->FollowScanRebuilds();
    }
    RestoreRadioModes(0, parent);
}

// Runs only in mode 5. It adds the hop monitor when connected, starts the second-family radios,
// gives the others their mode back and shows all that went wrong in one message.
void CCwzPropertySheet::AfterSend() {
    if (m_mode != 5) return;
    if (cfgPageEnvironment().ConnectionState() == 2) {
        if (!m_hopMonitor) m_hopMonitor = std::make_unique<CCwzPage12>(*this);
        if (pageIndex(m_hopMonitor.get()) < 0) addPage(m_hopMonitor.get());
    }
    // Must come before RestoreRadioModes: a started radio is taken off the record here, so the
    // restore reaches only those that did not start. The other way round, radios would be switched
    // back just before their commissioning.
    std::vector<std::string> lines = StartSecondFamilyCommissioning();
    // A radio whose commissioning was not started (its channels refused, its start failed or cancelled)
    // is given back the mode it had: Finish leaves no radio receiving only with its hop down.
    const RadioModesBack back = RestoreRadioModes(0, this, false);
    if (!back.restored.empty()) {
        std::string text = "Their commissioning not started, these outdoor units transmit again as before:";
        for (const std::string& name : back.restored) text += "\n" + name;
        lines.push_back(text);
    }
    if (!back.left.empty()) lines.push_back(LeftReceivingText(back.left));
    std::string text;
    for (const std::string& f : lines) text += (text.empty() ? "" : "\n") + f;
    if (!text.empty()) fw::interaction().message(text, fw::kOk | fw::kIconError, 0, this);
}

// Fills the bus table from the capacities in the model, filed under the number of the radio's
// parent unit and the bus. Radios without a capacity item or a parent are passed over.
void CCwzPropertySheet::ReadBusUseFromNode() {
    auto* family = dynamic_cast<CQelFamilyNe*>(cfgPageEnvironment().Model() ? cfgPageEnvironment().Model()->GetNodePtr()
                                                                             : nullptr);
    if (!family) return;
    std::vector<CQelFe*> radios;
    family->GetRadios(radios);
    for (CQelFe* radio : radios) {
        unsigned unit = 0, bus = 0;
        CCfgList* capacity = radiohop::CapacityItem(radio, unit, bus);
        if (!capacity || !radio->GetParentFe()) continue;
        m_busUse.Set(static_cast<int>(radio->GetParentFe()->GetFeNumber()), static_cast<int>(bus),
                     capacity->GetFenkAttr());
    }
}

// Sends changed bus capacities ahead of the other settings, since the radio settings are made for
// the new capacity. Returns 0 when offline or when there is nothing to send, the runner's result
// when all was taken, and otherwise a cancel or failure code on which the caller must send nothing
// more.
long CCwzPropertySheet::SendRadioCapacityChanges() {
    auto& env = cfgPageEnvironment();
    if (env.ConnectionState() != 2) return 0;
    auto* family = dynamic_cast<CQelFamilyNe*>(env.Model() ? env.Model()->GetNodePtr() : nullptr);
    if (!family) return 0;
    std::vector<CQelFe*> radios;
    family->GetRadios(radios);
    struct Qualifying {
        CQelFe* radio;
        CCfgList* capacity;
        unsigned unit, bus;
    };
    std::vector<Qualifying> qualifying;
    for (CQelFe* radio : radios) {
        unsigned unit = 0, bus = 0;
        CCfgList* capacity = radiohop::CapacityItem(radio, unit, bus);
        if (capacity && capacity->IsModified() && radiohop::HasCapability(54, radio->GetFeNumber()))
            qualifying.push_back({radio, capacity, unit, bus});
    }
    if (qualifying.empty()) return 0;
    CPrgsCfgActor actor;
    actor.m_pModel = env.Model();
    actor.m_pLink = env.Link();
    std::vector<CCfgObject*> listed;
    auto item = [](CQelFe* radio, unsigned id) {
        return radio->SeekCfgObject(id, static_cast<unsigned>(-1), static_cast<unsigned>(-1));
    };
    // The modulations of all qualifying radios are queued before the first capacity, because a
    // capacity write restarts its unit.
    for (const Qualifying& q : qualifying)
        if (CCfgObject* modulation = item(q.radio, 1534); modulation && modulation->IsModified()) {
            actor.AddCfgObject(modulation, static_cast<int>(q.radio->GetFeNumber()));
            listed.push_back(modulation);
        }
    for (const Qualifying& q : qualifying) {
        bool follows = false;
        // A changed capacity goes out here only if the same radio has at least one of these three
        // items changed too. With only 1105 edited, the capacity is queued and no modulation is.
        for (unsigned id : {1534u, 1105u, 1107u})
            if (CCfgObject* i = item(q.radio, id); i && i->IsModified()) follows = true;
        if (!follows) continue;
        actor.AddCfgObject(q.capacity, static_cast<int>(q.unit), static_cast<int>(q.bus));
        // The unit restarts with the new capacity: the write the unit pages reset a unit with.
        if (actor.SetResetAfterWrite(static_cast<int>(q.unit), q.capacity->GetGUID(), static_cast<int>(q.bus), -1,
                                     new CPrgsResetRecord{kUnitReset, kCapacityWaitSeconds, kCapacityWaitText,
                                                          static_cast<int>(q.unit), true, true}) < 0)
            fw::interaction().message("The reset after the capacity change of unit " + std::to_string(q.unit) +
                                          " could not be sent.",
                                      fw::kOk | fw::kIconError, 0, this);
        listed.push_back(q.capacity);
    }
    if (listed.empty()) return 0;
    CPrgs runner(-1, false, this);
    runner.SetActor(&actor);
    const long r = runner.Send();
    const bool cancelled = r == RESULT_CANCELLED;
    // A result of 0 or more is not enough: single items may have been refused in a run that
    // otherwise finished, and those stand in the failure list.
    if (r >= 0 && !cancelled && actor.GetFailureList().empty()) {
        // Sent: read anew, as the node keeps them.
        for (CCfgObject* i : listed) {
            i->ForgetEdit();
            i->ForgetRead();
        }
        return r;
    }
    if (cancelled && actor.GetFailureList().empty()) {
        // Nothing refused: a write that went out left its item unmarked, one the Cancel kept back
        // keeps its edit. What the node took reads anew.
        std::vector<unsigned> restarting;
        std::vector<std::string> took;
        for (CCfgObject* i : listed) {
            // Still modified means the write was held back, so the edit has to survive for the
            // next attempt.
            if (i->IsModified()) continue;
            i->ForgetEdit();
            i->ForgetRead();
            // Finds out by pointer what the item was: a capacity means its unit is restarting, a
            // modulation is only named in the message.
            for (const Qualifying& q : qualifying) {
                if (i == q.capacity)
                    restarting.push_back(q.unit);
                else if (i == item(q.radio, 1534))
                    took.push_back("the modulation of unit " + std::to_string(q.radio->GetFeNumber()));
            }
        }
        std::string units;
        for (unsigned u : restarting) units += (units.empty() ? "" : ", ") + std::to_string(u);
        std::string text;
        if (!restarting.empty()) {
            text = "The node took the new Tarvex capacity before the Cancel: unit " + units +
                   " restarts with it, and the wait for the restart was cancelled. The wizard sent nothing else; "
                   "press Next once the unit is up to send the rest.";
        } else {
            // No capacity went out, so no unit restarts. A modulation the node had already taken
            // is still named, so that the user knows the node did change.
            text = "Sending the Tarvex capacity was cancelled: the capacity was not changed, so the wizard sent "
                   "nothing else.";
            for (const std::string& t : took) text += " The node took " + t + ".";
        }
        fw::interaction().message(text, fw::kOk | fw::kIconExclamation, 0, this);
        return r;
    }
    // A capacity the node did not take leaves the radio settings made for it unsent: the user
    // learns which write failed and why, and the wizard stays where it is.
    CPrgsResultDlg dlg(&actor, this);
    dlg.Show(kIconErrorId, r);
    // A write cut short by the Cancel may have reached the node: the list above says which.
    fw::interaction().message(cancelled ? "Sending the Tarvex capacity was cancelled, so the wizard sent nothing "
                                          "else: the radio settings made for the new capacity wait for it."
                                        : "The Tarvex capacity was not changed, so the wizard sent nothing else: the "
                                          "radio settings made for the new capacity would not match it.",
                              fw::kOk | fw::kIconError, 0, this);
    // The run can end with 0 or more and still have refused items. That is turned into a failure
    // here, or the caller would go on to send settings that do not fit the old capacity.
    return r < 0 ? r : QEL_E_FAIL;
}

// Runs the follow-up of the node settings sheet after sending, with a reset only if the protection
// changed and the node is connected. The protection page's own checker is preferred. Otherwise a
// fresh one is made, which `fresh` keeps alive until the follow-up is done.
bool CCwzPropertySheet::ResetAndRefreshNode() {
    auto* deferred = dynamic_cast<CNESPage1Prot*>(m_protection.get());
    std::unique_ptr<CProtectionEQChecker> fresh;
    CProtectionEQChecker* checker = deferred ? deferred->Checker() : nullptr;
    if (!checker) {
        fresh = std::make_unique<CProtectionEQChecker>(0);
        fresh->Remember();
        checker = fresh.get();
    }
    const bool reset = protectionChanged && cfgPageEnvironment().ConnectionState() == 2;
    // Has to be set before the follow-up runs, which receives the request through the checker.
    checker->SetResetRequested(reset);
    // Without a reset the wizard re-senses from the model alone.
    tesk::RunNeSheetFollowUp(*checker, false);
    // The indoor unit's reset restarted its radios too.
    if (reset) m_resets.Clear();
    return true;
}
