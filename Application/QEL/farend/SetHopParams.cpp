/*
 * Carries edited hop settings to both ends of a radio hop so that the two radios keep matching.
 * The actor hands a send to the hop object, whose setting steps can first be asked through
 * `needed`, without writing, and then run for real. A step finds the item at both ends, takes the
 * far end's write first and lets the near end follow under a cleanup scope, so a refusal by the
 * far end leaves the near end on its old setting. A frequency change that reached the far end but
 * not the near one is remembered in the followers list, and the next run finishes it from there.
 * Between steps the run waits for the hop to come up, and a run that ends early names the settings
 * still marked but not sent.
 */
#include "farend/SetHopParams.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgUInt.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/QelNe.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
#include "base/Clock.h"
#include "farend/QelFarRadio.h"
#include "farend/QelFarRadioLumo.h"
#include "ovra/OvraCore.h"
#include "units/RadioCommon.h"

using qelhop::Setting;

// ---- the actor

bool CQelSetHopParamsActor::IsSendNeeded() {
    // The old frequency and capacity are the ones the actor was given; without a hop there is
    // nothing to send.
    return m_hop && m_hop->QueryNeedSetHopParams(m_oldFrequency, m_oldCapacity);
}

long CQelSetHopParamsActor::ActSend(CQelProgressInfo& progress) {
    // Empties the failure list and makes the run a send.
    CQelProgressActor::ActSend(progress);
    if (!m_hop) return QEL_E_UNEXPECTED;
    // The result is kept rather than returned at once, so that the level flag is cleared after a
    // failed run as well.
    const long r = m_hop->SetHopParams(m_link, &progress, m_oldFrequency, m_oldCapacity);
    // The user's answer was for this run only.
    m_hop->SetLevelUnedited(false);
    return r;
}

// ---- helpers

namespace qelhop {

// Must run before a step puts the common value into the items, since it records what they hold at
// the moment of the call. The entry keeps the bare pointer, so the item has to outlive the
// snapshot. A null item is skipped, which lets callers pass an end that has no item.
void Snapshot::Take(CCfgObject* item) {
    if (!item) return;
    std::string value;
    item->GetValueAsString(value);
    m_entries.push_back({item, value, item->GetStatusBits(), item->IsValueUnknown()});
}

// Undoes a step's changes in the model except in the item the user edited, which stays marked for
// another try. The status bits go back after the text, so whatever setting the text did to them is
// overwritten by the recorded state. With a null `keep` everything recorded is restored.
void Snapshot::RestoreAllBut(const CCfgObject* keep) {
    for (Entry& e : m_entries) {
        if (e.item == keep) continue;
        e.item->SetValueFromString(e.value);
        e.item->SetStatusBits(e.status);
        // Putting the text back makes a value of it: an item never read stays not read.
        e.item->SetValueUnknown(e.unknown);
    }
}

// -1 stands for no value: the item is null or is no list. Callers test for it before giving the
// value to the other end.
int Attr(CCfgObject* item) {
    auto* list = dynamic_cast<CCfgList*>(item);
    return list ? list->GetFenkAttr() : -1;
}

// 0xFFFFFFFF stands for no value: the item is null or of neither number type. A signed item is
// converted to unsigned, so a -1 in it reads the same as no value.
unsigned UValue(CCfgObject* item) {
    if (auto* u = dynamic_cast<CCfgUInt*>(item)) return static_cast<unsigned>(u->GetValue());
    // A channel number.
    if (auto* i = dynamic_cast<CCfgInt*>(item)) return static_cast<unsigned>(i->GetValue());
    return 0xFFFFFFFFu;
}

// Stricter than Attr: besides a missing item or one of another type, a list for which CfgNodeValue
// gives nothing is empty here too, and so is one reading -1. Use it where a value is about to be
// compared or passed on as the node's own.
std::optional<int> KnownAttr(CCfgObject* item) {
    const std::optional<int> attr = CfgNodeValue(dynamic_cast<CCfgList*>(item), &CCfgList::GetFenkAttr);
    return attr && *attr != -1 ? attr : std::nullopt;
}

// Accepts just the unsigned type, so a signed channel item comes back empty here although UValue
// reads it.
std::optional<unsigned> KnownUValue(CCfgObject* item) {
    const auto value = CfgNodeValue(dynamic_cast<CCfgUInt*>(item), &CCfgUInt::GetValue);
    if (!value) return std::nullopt;
    return static_cast<unsigned>(*value);
}

// Used when the value to be given to both ends was not read. The end is put on the actor's failure
// list, a far-end command under unit 126 instead of its own unit number. Without a progress or an
// actor, the returned code is the sole sign of the refusal.
long RefuseUnread(const QelHopEnd& end, CQelProgressInfo* progress) {
    if (!end.item) return QEL_E_UNEXPECTED;
    if (CQelProgressActor* actor = progress ? progress->GetActor() : nullptr)
        actor->AddToFailureList(end.item->GetName(), std::string(), QEL_E_INVALIDARG,
                                end.item->IsFarEndCommand() ? 126u : end.unit, CFG_NO_PARAM, CFG_NO_PARAM,
                                "not read from the node, so the other radios of the hop can't be set to "
                                "agree with it: open the settings again to read it");
    return QEL_E_INVALIDARG;
}

void SetAttr(CCfgObject* item, int attr) {
    if (auto* list = dynamic_cast<CCfgList*>(item)) list->SetFenkAttr(attr);
}

// A signed channel item is left unchanged here, although UValue can read one; the hop that works
// with channels writes them as the user chose them.
void SetUValue(CCfgObject* item, unsigned value) {
    if (auto* u = dynamic_cast<CCfgUInt*>(item)) *u = value;
}

// Sends one end's item, which must not be null, and settles its edit mark: success clears it,
// failure leaves it and records the error. With `answerMayBeLost` the two command-failed codes
// count as success, for a command whose effect can cut off its own answer. With a positive
// `readBackHop` an unconfirmed write is checked by reading the value back.
long Write(const QelHopEnd& end, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress, bool answerMayBeLost,
           int readBackHop) {
    // Taken before the write so that EditedSince can tell an edit made meanwhile from the one
    // being sent; taken later, it would miss that edit and the mark would be cleared with the new
    // value unsent.
    const CCfgObject::ReadToken before = end.item->BeginRead();
    long r = end.item->WriteIntoNode(link, reinterpret_cast<char*>(buffer), CQelFarHop::kBufferSize, end.unit,
                                     end.param, CFG_NO_PARAM);
    if (answerMayBeLost && (r == QEL_E_CFG_COMMAND_FAILED_LINK || r == QEL_E_CFG_COMMAND_FAILED)) r = 0;
    // A write of 7160 whose answer got lost counts as done if the node now reports 7160. If the
    // read fails or gives another number, the write's own error stands; the read gets no progress,
    // so it adds no failure of its own.
    std::uint32_t held = 0;
    if (readBackHop > 0 && QelIsUnconfirmedWrite(r) &&
        ReadNodeValue(end, readBackHop, link, buffer, nullptr, held) >= 0 && held == UValue(end.item))
        r = 0;
    if (r < 0)
        qelunits::RecordSend(progress, end.item, r, end.unit);
    else if (!end.item->EditedSince(before))
        // An edit made while the write was out stays marked for the next send.
        CfgItemMarks::ClearEdit(*end.item);
    return r;
}

void NameUnsent(CQelProgressInfo* progress, const std::vector<std::vector<QelHopEnd>>& settings, long result) {
    NameUnsent(progress ? progress->GetActor() : nullptr, settings, result);
}

// Lists the settings a broken-off run did not get to. Each inner vector holds the ends of one
// setting, and an end is listed only if it is still marked as modified, so settings that were sent
// or not edited stay out. The result merely selects the wording: stopped or cancelled against
// ended by a failure.
void NameUnsent(CQelProgressActor* actor, const std::vector<std::vector<QelHopEnd>>& settings, long result) {
    if (!actor) return;
    const bool stopped = result == QEL_E_STOPPED || result == QEL_E_CANCELLED;
    const std::string reason = std::string("not sent: the hop change ") +
                               (stopped ? "was stopped" : "ended at the failure listed above") +
                               " before it; neither end was changed for this setting";
    const auto fe = [](const QelHopEnd& end) { return end.item->IsFarEndCommand() ? 126u : end.unit; };
    // Failures come in two kinds: those that carry the item are matched by pointer, the others by
    // command name and unit number. The number is compared in the form used for listing, so a
    // far-end command is looked for under 126.
    const auto listed = [&](const QelHopEnd& end) {
        return std::any_of(actor->GetFailureList().begin(), actor->GetFailureList().end(), [&](const auto& failure) {
            if (auto* f = dynamic_cast<CPrgsActFailureCfgObject*>(failure.get())) return f->GetCfgObject() == end.item;
            std::string name;
            failure->GetCommandName(name);
            return name == end.item->GetName() && failure->GetFeNumber() == static_cast<int>(fe(end));
        });
    };
    for (const std::vector<QelHopEnd>& ends : settings) {
        // If one end is already on the failure list, the setting was tried and the whole pair is
        // skipped; the reason text says that neither end was changed, which holds just for
        // settings the run did not start.
        if (std::any_of(ends.begin(), ends.end(), [&](const QelHopEnd& e) { return e.item && listed(e); })) continue;
        for (const QelHopEnd& end : ends)
            if (end.item && end.item->IsModified())
                actor->AddToFailureList(end.item->GetName(), std::string(), QEL_E_UNEXPECTED, fe(end), CFG_NO_PARAM,
                                        CFG_NO_PARAM, reason);
    }
}

// Sends the reset to the end's own unit, addressed over the hop when the end's item is a far-end
// command. The write's result is dropped on purpose, as a restarting radio gives no answer to
// judge by; the one failure reported is running out of memory for the command item.
long WarmReset(const QelHopEnd& end, int hop, COvraCore* link, BYTE* buffer) {
    std::unique_ptr<CCfgVoid> reset;
    try {
        reset = std::make_unique<CCfgVoid>(20508u, nullptr);
    } catch (const std::bad_alloc&) {
        return QEL_E_FAIL;
    }
    if (end.item->IsFarEndCommand()) reset->MakeItBeFarEndCommand(hop);
    // The radio restarts instead of answering.
    reset->SetPropertyBit_ReturnsAlwaysError();
    reset->SetAsModified();
    reset->WriteIntoNode(link, reinterpret_cast<char*>(buffer), CQelFarHop::kBufferSize, end.unit);
    return 0;
}

// Reads through a temporary item with the same definition, so the end's own item keeps the user's
// unsent edit. A failed read is recorded against the end's item, the one the user knows, and
// `value` is then left untouched. Pass a null progress where a failed read should not be listed.
long ReadNodeValue(const QelHopEnd& end, int hop, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                   std::uint32_t& value) {
    std::unique_ptr<CCfgUInt> probe;
    const unsigned definition = end.item->GetDefinitionId();
    try {
        probe = end.item->IsFarEndCommand() ? std::make_unique<CCfgUInt>(hop, definition, nullptr)
                                            : std::make_unique<CCfgUInt>(definition, nullptr);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    const long r = probe->ReadFromNode(link, reinterpret_cast<char*>(buffer), CQelFarHop::kBufferSize, end.unit);
    if (r < 0) {
        qelunits::RecordRead(progress, end.item, r, end.unit);
        return r;
    }
    value = static_cast<std::uint32_t>(probe->GetValue());
    return 0;
}

// Remembers a change that reached, or may have reached, the far end while the near end still lacks
// it. Older entries naming either item are dropped first, so an item appears in at most one entry.
// If either item is null, the call does no more than forget.
void Followers::Note(const CCfgObject* nearItem, unsigned nearValue, const CCfgObject* farItem, unsigned farValue,
                     bool farConfirmed) {
    Forget(nearItem);
    Forget(farItem);
    if (nearItem && farItem) m_items.push_back({nearItem, nearValue, farItem, farValue, farConfirmed});
}

// An entry counts only while the item is still marked and holds the value noted for it. If 7010
// was noted and the user has since typed 7020, nothing is found and the edit is handled as a new
// change. The pointer leads into the list, so don't use it after Note or Forget.
const Followers::Entry* Followers::Find(CCfgObject* source) const {
    for (const Entry& e : m_items)
        if (source && source->IsModified() &&
            ((e.nearItem == source && e.nearValue == UValue(source)) ||
             (e.farItem == source && e.farValue == UValue(source))))
            return &e;
    return nullptr;
}

void Followers::Forget(const CCfgObject* item) {
    std::erase_if(m_items, [item](const Entry& e) { return e.nearItem == item || e.farItem == item; });
}

// Asks the node class that knows which unit and bus carry the capacity of the radio's slot. A null
// radio returns at once and leaves `fe` and `bus` as they were; a node of neither class gives a
// null item and zeros in both.
CCfgList* NearCapacity(CQelNe* ne, CQelFe* radio, unsigned* fe, unsigned* bus) {
    CCfgList* item = nullptr;
    if (!radio) return nullptr;
    BYTE slot = 0;
    radio->GetFeSlotByte(slot);
    unsigned f = 0, b = 0;
    if (auto* pelta = dynamic_cast<CQelPeltaNe*>(ne))
        pelta->QueryRadioCapacityParams(item, f, b, slot);
    else if (auto* tresk = dynamic_cast<CQelTRESKNe*>(ne))
        tresk->QueryRadioCapacityParams(item, f, b, slot);
    if (fe) *fe = f;
    if (bus) *bus = b;
    return item;
}

const char* ActionText(Setting setting) {
    switch (setting) {
        case Setting::Frequency:
            return "Setting hop frequency...";
        case Setting::Capacity:
            return "Setting hop capacity...";
        case Setting::Interleaving:
            return "Setting hop interleaving...";
        case Setting::Modulation:
            return "Setting hop modulation...";
        case Setting::Alcq:
            return "Setting hop ALCQ...";
        case Setting::Scrambler:
            return "Setting hop scrambling...";
    }
    return "";
}

const char* SettingName(Setting setting) {
    switch (setting) {
        case Setting::Frequency:
            return "TX frequencies";
        case Setting::Capacity:
            return "capacity";
        case Setting::Interleaving:
            return "interleaving";
        case Setting::Modulation:
            return "modulation";
        case Setting::Alcq:
            return "automatic TX power control (ALCQ/ATPC)";
        case Setting::Scrambler:
            return "scrambler";
    }
    return "";
}

// Finds the settings that would be sent solely because the user agreed to level ends that differ.
// Each step is asked with the flag on and again with it off: near 1 against far 0, both unedited,
// is due the first time and not the second, so it is listed. An edited setting is due both times
// and left out. The steps must be pure queries.
std::vector<std::string> UneditedDifferences(CQelFarHop& hop,
                                             const std::vector<std::pair<Setting, std::function<bool()>>>& steps) {
    const bool level = hop.LevelsUnedited();
    std::vector<std::string> out;
    for (const auto& [setting, due] : steps) {
        hop.SetLevelUnedited(true);
        const bool levelled = due();
        hop.SetLevelUnedited(false);
        if (levelled && !due()) out.emplace_back(SettingName(setting));
    }
    // Puts the flag back as it was found, so asking does not change what a following send will do.
    hop.SetLevelUnedited(level);
    return out;
}

}  // namespace qelhop

// ---- the unprotected hop

long CQelFarSingleHopOrnis::Ends(Setting setting, QelHopEnd& nearEnd, QelHopEnd& farEnd) {
    // Looks up the item and unit of a setting at both ends. A missing radio, or a far radio of
    // another class, leaves that end's item null and is no error, so callers must test the items;
    // only a missing near node fails.
    nearEnd = farEnd = QelHopEnd{};
    CQelNe* ne = GetNearNode();
    if (!ne) return QEL_E_UNEXPECTED;
    CQelFe* nearRadio = m_item.nearRadio[0];
    auto* farRadio = dynamic_cast<CQelFarOrnis*>(m_item.farRadio[0]);
    if (farRadio) farEnd.unit = farRadio->GetFeNumber();
    if (nearRadio) nearEnd.unit = nearRadio->GetFeNumber();
    unsigned id = 0;
    switch (setting) {
        case Setting::Frequency:
            id = 1105;
            break;
        case Setting::Interleaving:
            id = 1110;
            break;
        case Setting::Modulation:
            id = 1534;
            break;
        case Setting::Alcq:
            id = 1108;
            break;
        case Setting::Scrambler:
            id = 1564;
            break;
        case Setting::Capacity: {
            // Capacity has no id of its own here: the node tells which item, unit and parameter
            // hold it, and that unit replaces the radio's own set above.
            if (nearRadio) {
                unsigned fe = 0, bus = 0;
                nearEnd.item = qelhop::NearCapacity(ne, nearRadio, &fe, &bus);
                nearEnd.unit = fe;
                nearEnd.param = bus;
            }
            if (farRadio) {
                CCfgList* item = nullptr;
                unsigned unit = 0, tarvex = 0;
                // Both answers are needed, the item and where to write it. If either fails, the
                // far end stays without an item, and the step then deals with the near end alone.
                if (farRadio->GetCapacity(item) >= 0 && farRadio->GetCapacityParams(unit, tarvex) >= 0) {
                    farEnd.item = item;
                    farEnd.unit = unit;
                    farEnd.param = tarvex;
                }
            }
            return 0;
        }
    }
    if (nearRadio) nearEnd.item = ne->SeekCfgObject(nearRadio->GetFeNumber(), id, CFG_NO_PARAM, CFG_NO_PARAM);
    if (farRadio) farEnd.item = farRadio->FindCfgItem(id);
    return 0;
}

// Writes the ends marked as modified, the far one first. `source` is the item that keeps its value
// when the far end refuses; `before` must have been taken ahead of the step's changes. `farTook`
// is set once the far end accepted, `farUnconfirmed` when its write failed without a clear answer,
// so a frequency step can tell what to remember. A refused near end is not rolled back here.
long CQelFarSingleHopOrnis::WriteBoth(const QelHopEnd& nearEnd, const QelHopEnd& farEnd, CCfgObject* source,
                                      qelhop::Snapshot& before, COvraCore* link, BYTE* buffer,
                                      CQelProgressInfo* progress, bool warmReset, bool* farTook,
                                      bool* farUnconfirmed) {
    long r = 0;
    const bool farWritten = farEnd.item && farEnd.item->IsModified();
    if (farWritten) {
        // A frequency the far end took without its answer coming back is read back from it.
        r = qelhop::Write(farEnd, link, buffer, progress, false, farUnconfirmed ? m_hop : 0);
        if (r < 0) {
            if (farUnconfirmed) *farUnconfirmed = QelIsUnconfirmedWrite(r);
            // The far end refused: the near end keeps its old setting, so the hop stays as
            // it was; only the user's own edit stays in the model, marked for sending.
            before.RestoreAllBut(source);
            return r;
        }
        if (farTook) *farTook = true;
        // The far radio is reset while the near end still has its old setting. Once the ends
        // differ the hop may be down, and a far-end command could no longer get across.
        if (warmReset && qelhop::WarmReset(farEnd, m_hop, link, buffer) < 0) return QEL_E_FAIL;
    }
    // Once the far end has the setting the near end follows, also after the user's Cancel: ends that
    // disagree break the hop.
    std::optional<ovra::CleanupScope> follow;
    // Opened only if the far end was written, so a change that concerns the near end alone can
    // still be cancelled. The optional lives to the end of the function and thus covers the near
    // write, its reset and the pause.
    if (farWritten) follow.emplace();
    if (nearEnd.item && nearEnd.item->IsModified()) {
        r = qelhop::Write(nearEnd, link, buffer, progress);
        if (r >= 0 && warmReset) {
            if (qelhop::WarmReset(nearEnd, m_hop, link, buffer) < 0) return QEL_E_FAIL;
            base::sleepMs(3000);
        }
    }
    return r;
}

// Shared step for the settings kept in lists. With `needed` given it answers whether there is
// something to send and returns before touching the items, so link, buffer and progress may be
// null. Otherwise it puts one value into both items and writes them. Returning 0 without a write
// means nothing was due.
long CQelFarSingleHopOrnis::ListStep(Setting setting, COvraCore* link, BYTE* buffer,
                                     CQelProgressInfo* progress, bool* needed, bool capacityAlsoChanges) {
    if (needed) *needed = false;
    QelHopEnd n, f;
    const long e = Ends(setting, n, f);
    if (e < 0) return e;
    // For these two settings the near end decides: with near 1 and the far end edited to 0, both
    // are set to 1. For the others the edited end decides, and the near one if both were edited.
    const bool nearWins = setting == Setting::Alcq || setting == Setting::Scrambler;
    CCfgObject* source = nullptr;
    int value = -1;
    if (nearWins) {
        const std::optional<int> nearValue = qelhop::KnownAttr(n.item);
        const std::optional<int> farValue = qelhop::KnownAttr(f.item);
        if (!nearValue) {
            // The near end's value goes to both ends: never read, it is none to give. Due only for a far
            // edit, which must go back to it.
            if (!n.item || !f.item || !f.item->IsModified()) return 0;
            if (needed) return *needed = true, 0;
            return qelhop::RefuseUnread(n, progress);
        }
        // A far end never read is no difference known. A near edit goes, also one that matches the far end.
        if (!n.item->IsModified() && (!farValue || *farValue == *nearValue)) return 0;
        // Ends that disagree on what nobody edited are set alike only when the user said so.
        if (!n.item->IsModified() && !(f.item && f.item->IsModified()) && !LevelsUnedited()) return 0;
        value = *nearValue;
        source = n.item;
    } else {
        if (n.item && n.item->IsModified())
            source = n.item;
        else if (f.item && f.item->IsModified())
            source = f.item;
        // Without an edited end `source` is null and Attr gives -1, so the step ends here with
        // nothing due.
        value = qelhop::Attr(source);
        if (!source || value == -1) return 0;
    }
    if (needed) {
        *needed = true;
        return 0;
    }
    if (progress) progress->SetActionString(qelhop::ActionText(setting));
    // Recorded before the common value goes in; afterwards the old values of both items would be
    // lost and a refusal by the far end could not be undone in the model.
    qelhop::Snapshot before;
    before.Take(n.item);
    before.Take(f.item);
    qelhop::SetAttr(n.item, value);
    qelhop::SetAttr(f.item, value);
    // Modulation alone is followed by a restart of the radios. When the same run also has a
    // capacity change due, the modulation step leaves the restart out.
    const bool reset = setting == Setting::Modulation && !capacityAlsoChanges;
    return WriteBoth(n, f, source, before, link, buffer, progress, reset);
}

long CQelFarSingleHopOrnis::SetHopCapacity(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                                           bool* needed) {
    return ListStep(Setting::Capacity, link, buffer, progress, needed);
}

long CQelFarSingleHopOrnis::SetHopInterleaving(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                                               bool* needed) {
    return ListStep(Setting::Interleaving, link, buffer, progress, needed);
}

// `capacityAlsoChanges` affects the restart after the write and not the answer given through
// `needed`, so queries may pass false.
long CQelFarSingleHopOrnis::SetHopModulation(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                                             bool capacityAlsoChanges, bool* needed) {
    return ListStep(Setting::Modulation, link, buffer, progress, needed, capacityAlsoChanges);
}

long CQelFarSingleHopOrnis::SetHopALCQ(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                                       bool* needed) {
    return ListStep(Setting::Alcq, link, buffer, progress, needed);
}

long CQelFarSingleHopOrnis::SetHopScrambler(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                                            bool* needed) {
    return ListStep(Setting::Scrambler, link, buffer, progress, needed);
}

// Moves both ends by the same step when one of them was edited; a near edit wins over a far one.
// The query form stops before reading from the node, so a true `needed` says that an edit exists,
// not that it can be sent: a missing old or other frequency is refused only in the real run.
long CQelFarSingleHopOrnis::SetHopFrequency(CObjDoublet<unsigned> oldFrequency, COvraCore* link, BYTE* buffer,
                                            CQelProgressInfo* progress, bool* needed) {
    if (needed) *needed = false;
    QelHopEnd n, f;
    const long e = Ends(Setting::Frequency, n, f);
    if (e < 0) return e;
    CCfgObject* source = nullptr;
    if (n.item && n.item->IsModified())
        source = n.item;
    else if (f.item && f.item->IsModified())
        source = f.item;
    const unsigned newValue = qelhop::UValue(source);
    if (!source || newValue == 0xFFFFFFFFu) return 0;
    if (needed) {
        *needed = true;
        return 0;
    }
    CCfgObject* other = source == n.item ? f.item : n.item;
    // An end whose frequency the node never gave is not moved from a guess.
    const std::optional<unsigned> otherValue = qelhop::KnownUValue(other);
    if (oldFrequency.a == 0xFFFFFFFFu || (other && !otherValue)) {
        // Without the frequency it had, the other end can't be moved by the same amount:
        // the edit stays marked and the run says so instead of dropping it.
        qelunits::RecordSend(progress, source, QEL_E_INVALIDARG, source == n.item ? n.unit : f.unit);
        return QEL_E_INVALIDARG;
    }
    if (progress) progress->SetActionString(qelhop::ActionText(Setting::Frequency));
    const QelHopEnd& edited = source == n.item ? n : f;
    // Found only if the edit is still the one an earlier run left half done; Find compares the
    // value as well as the mark.
    const qelhop::Followers::Entry* follow = m_followers.Find(source);
    if (follow && n.item && f.item) {
        // An earlier run gave the far end its frequency and the near end did not follow: it follows
        // alone now, as moving the far end again would take it past the frequency the near end is to
        // get. A far end that never confirmed its frequency must hold it.
        std::uint32_t held = 0;
        // A confirmed far end is taken at its word, an unconfirmed one must report the noted
        // frequency now. If it can't be read or holds something else, the note is dropped and the
        // edit is sent as a fresh change to both ends.
        if (follow->farConfirmed ||
            (qelhop::ReadNodeValue(f, m_hop, link, buffer, nullptr, held) >= 0 && held == follow->farValue)) {
            qelhop::SetUValue(n.item, follow->nearValue);
            // The far end already holds this value, so its mark goes; otherwise it would count as
            // an edit still to be sent. A mark on a different value is a newer edit and stays.
            if (f.item->IsModified() && qelhop::UValue(f.item) == follow->farValue) CfgItemMarks::ClearEdit(*f.item);
            const long r = qelhop::Write(n, link, buffer, progress);
            if (r >= 0) m_followers.Forget(n.item);
            return r;
        }
        m_followers.Forget(n.item);
    }
    // The step from the edited end's frequency as the node has it now, not as the page showed it: an
    // edit an earlier run left unsent holds no node value.
    std::uint32_t nodeTx = 0;
    // If this read fails, nothing has been changed yet in the items or at either end, and
    // ReadNodeValue has already recorded the failure.
    if (const long r = qelhop::ReadNodeValue(edited, m_hop, link, buffer, progress, nodeTx); r < 0) return r;
    // Both ends move by the same amount and keep their duplex spacing (32-bit arithmetic).
    const std::uint32_t shift = static_cast<std::uint32_t>(newValue) - nodeTx;
    qelhop::Snapshot before;
    before.Take(n.item);
    before.Take(f.item);
    if (other) qelhop::SetUValue(other, static_cast<std::uint32_t>(*otherValue + shift));
    // Both targets are kept now because a failed far write makes WriteBoth restore the item that
    // was not edited, and its target could not be read from the model afterwards.
    const std::uint32_t nearTarget = static_cast<std::uint32_t>(qelhop::UValue(n.item));
    const std::uint32_t farTarget = static_cast<std::uint32_t>(qelhop::UValue(f.item));
    bool farTook = false, farUnconfirmed = false;
    const long r = WriteBoth(n, f, source, before, link, buffer, progress, false, &farTook, &farUnconfirmed);
    m_followers.Forget(n.item);
    // Noted only if the far end has the new frequency or may have it. After a plain refusal
    // neither end moved, so the next run must start afresh and not let the near end follow alone.
    if (r < 0 && (farTook || farUnconfirmed)) m_followers.Note(n.item, nearTarget, f.item, farTarget, farTook);
    return r;
}

// Compares the list attributes: from 3 to an edited 5 is an increase, from 5 to 3 is not. An
// unknown old capacity of -1, or no edit at all, gives false. `increase` is already set when the
// missing far item is reported, so it can be used whatever the result.
long CQelFarSingleHopOrnis::CheckChangeOfCapacity(bool& increase, int oldCapacity) {
    increase = false;
    if (oldCapacity == -1) return 0;
    if (!GetNearNode()) return QEL_E_UNEXPECTED;
    QelHopEnd n, f;
    Ends(Setting::Capacity, n, f);
    int capacity = -1;
    if (n.item && n.item->IsModified())
        capacity = qelhop::Attr(n.item);
    else if (f.item && f.item->IsModified())
        capacity = qelhop::Attr(f.item);
    increase = capacity != -1 && capacity > oldCapacity;
    return f.item ? 0 : QEL_E_FAIL;
}

long CQelFarSingleHopOrnis::SetHopParams(COvraCore* link, CQelProgressInfo* progress,
                                         CObjDoublet<unsigned> oldFrequency, int oldCapacity) {
    if (progress) progress->SetActionString("Setting hop parameters...", 8);
    if (!CreateDynVariables()) return QEL_E_OUTOFMEMORY;
    BYTE* buffer = m_buffer.get();
    bool increase = false;
    CheckChangeOfCapacity(increase, oldCapacity);
    bool capacityDue = false;
    // Asked before the first step, because the modulation step runs ahead of capacity and has to
    // know whether capacity will follow.
    SetHopCapacity(nullptr, nullptr, nullptr, &capacityDue);

    long result = 0;
    int position = 0;
    auto advance = [&] {
        if (progress) progress->SetPgPosition(++position);
    };
    // Asks the step; when due, runs it and waits for the hop. False ends the run.
    auto run = [&](auto&& step) {
        // A step that is not due counts as passed and costs no wait. After one that was sent, the
        // hop must be up again before the next begins, since the next far-end write has to cross
        // it.
        bool due = false;
        step(nullptr, nullptr, nullptr, &due);
        if (!due) return true;
        result = step(link, buffer, progress, nullptr);
        if (result < 0) return false;
        advance();
        bool up = false;
        result = WaitUntilHopUp(up, link, buffer, progress);
        if (result < 0) return false;
        advance();
        return true;
    };
    auto modulation = [&](COvraCore* l, BYTE* b, CQelProgressInfo* p, bool* d) {
        return SetHopModulation(l, b, p, capacityDue, d);
    };
    auto capacity = [&](COvraCore* l, BYTE* b, CQelProgressInfo* p, bool* d) {
        return SetHopCapacity(l, b, p, d);
    };
    auto frequency = [&](COvraCore* l, BYTE* b, CQelProgressInfo* p, bool* d) {
        return SetHopFrequency(oldFrequency, l, b, p, d);
    };
    auto interleaving = [&](COvraCore* l, BYTE* b, CQelProgressInfo* p, bool* d) {
        return SetHopInterleaving(l, b, p, d);
    };
    auto alcq = [&](COvraCore* l, BYTE* b, CQelProgressInfo* p, bool* d) { return SetHopALCQ(l, b, p, d); };
    auto scrambler = [&](COvraCore* l, BYTE* b, CQelProgressInfo* p, bool* d) {
        return SetHopScrambler(l, b, p, d);
    };
    // A lower capacity first, a higher one after the frequency: the hop must carry the
    // capacity at every moment.
    const bool completed = run(modulation) && (increase || run(capacity)) && run(frequency) &&
                           (!increase || run(capacity)) && run(interleaving) && run(alcq) && run(scrambler);
    // `result` holds the error of the step or wait that ended the run. The settings are gathered
    // in full, including those already sent; NameUnsent sorts these out by their cleared marks.
    if (!completed) {
        std::vector<std::vector<QelHopEnd>> settings;
        for (Setting s : {Setting::Modulation, Setting::Capacity, Setting::Frequency, Setting::Interleaving,
                          Setting::Alcq, Setting::Scrambler}) {
            QelHopEnd n, f;
            Ends(s, n, f);
            settings.push_back({f, n});
        }
        qelhop::NameUnsent(progress, settings, result);
    }
    return result;
}

std::vector<std::string> CQelFarSingleHopOrnis::UneditedDifferences(CObjDoublet<unsigned> oldFrequency) {
    // Of these steps, ALCQ and scrambler are the ones that look at the level flag; the others
    // answer the same with it on or off and so don't show up as unedited differences.
    const auto query = [this, oldFrequency](Setting s) {
        return [this, s, oldFrequency] {
            bool due = false;
            if (s == Setting::Frequency)
                SetHopFrequency(oldFrequency, nullptr, nullptr, nullptr, &due);
            else
                ListStep(s, nullptr, nullptr, nullptr, &due);
            return due;
        };
    };
    std::vector<std::pair<Setting, std::function<bool()>>> steps;
    for (Setting s : {Setting::Modulation, Setting::Capacity, Setting::Frequency, Setting::Interleaving,
                      Setting::Alcq, Setting::Scrambler})
        steps.emplace_back(s, query(s));
    return qelhop::UneditedDifferences(*this, steps);
}

bool CQelFarSingleHopOrnis::QueryNeedSetHopParams(CObjDoublet<unsigned> oldFrequency, int) {
    bool due = false;
    // The guards on the following lines matter: a step sets `due` to false before it looks, so
    // asking on after a true answer could wipe it out. The queries write nothing, and their order
    // does not affect the answer.
    SetHopCapacity(nullptr, nullptr, nullptr, &due);
    if (!due) SetHopFrequency(oldFrequency, nullptr, nullptr, nullptr, &due);
    if (!due) SetHopInterleaving(nullptr, nullptr, nullptr, &due);
    if (!due) SetHopModulation(nullptr, nullptr, nullptr, false, &due);
    if (!due) SetHopALCQ(nullptr, nullptr, nullptr, &due);
    if (!due) SetHopScrambler(nullptr, nullptr, nullptr, &due);
    return due;
}

// ---- the unprotected hop of the second family

long CQelFarSingleHopLumo::Ends(unsigned nearId, QelHopEnd& nearEnd, QelHopEnd& farEnd, bool channel) {
    // `nearId` picks the near item and `channel` the far one, so the two must belong together:
    // 1137 goes with true, 1139 with false. A far radio of another class counts as missing and
    // leaves the item null.
    nearEnd = farEnd = QelHopEnd{};
    CQelNe* ne = GetNearNode();
    if (!ne) return QEL_E_UNEXPECTED;
    if (CQelFe* nearRadio = m_item.nearRadio[0]) {
        nearEnd.unit = nearRadio->GetFeNumber();
        nearEnd.item = ne->SeekCfgObject(nearEnd.unit, nearId, CFG_NO_PARAM, CFG_NO_PARAM);
    }
    if (auto* farRadio = dynamic_cast<CQelFarLumo*>(m_item.farRadio[0])) {
        farEnd.unit = farRadio->GetFeNumber();
        if (channel) {
            CCfgInt* item = nullptr;
            farRadio->GetChannelCfgItem(item);
            farEnd.item = item;
        } else {
            CCfgList* item = nullptr;
            farRadio->GetInterleavingStatusCfgItem(item);
            farEnd.item = item;
        }
    }
    return 0;
}

// Works on channels chosen for both ends, so a new change is due only when both items are marked;
// no value is worked out for the other end. The exception is a near end left behind by an earlier
// run, which is sent alone.
long CQelFarSingleHopLumo::SetHopFrequency(CObjDoublet<unsigned> oldChannel, COvraCore* link, BYTE* buffer,
                                           CQelProgressInfo* progress, bool* needed) {
    if (needed) *needed = false;
    QelHopEnd n, f;
    const long e = Ends(1137, n, f, true);
    if (e < 0) return e;
    if (!n.item || !f.item) return 0;
    const bool follows = NearFollows(n, f);
    if (!follows && (!n.item->IsModified() || !f.item->IsModified())) return 0;
    if (needed) return *needed = true, 0;
    if (follows) {
        // An earlier run gave the far end its channel and the near end did not take it: the near end
        // follows alone, the far end is not written again.
        if (progress) progress->SetActionString(qelhop::ActionText(Setting::Frequency));
        const long r = qelhop::Write(n, link, buffer, progress);
        if (r >= 0) m_followers.Forget(n.item);
        return r;
    }
    // The old channels take no part in a calculation here; they only have to be known.
    if (oldChannel.a == 0xFFFFFFFFu || oldChannel.b == 0xFFFFFFFFu) {
        // Without the channel it had, the change can't be checked: the edit stays marked and
        // the run says so instead of dropping it.
        qelunits::RecordSend(progress, n.item, QEL_E_INVALIDARG, n.unit);
        return QEL_E_INVALIDARG;
    }
    if (progress) progress->SetActionString(qelhop::ActionText(Setting::Frequency));
    const long r = qelhop::Write(f, link, buffer, progress);
    // The near end keeps its channel while the far end didn't take the new one, and follows once it
    // did, also after the user's Cancel.
    if (r < 0) return r;
    ovra::CleanupScope follow;
    const long nr = qelhop::Write(n, link, buffer, progress);
    m_followers.Forget(n.item);
    // The far write succeeded above, so the entry is noted as confirmed. That write also cleared
    // the far mark, while the near one stays; this pattern is what NearFollows recognises in the
    // next run.
    if (nr < 0) m_followers.Note(n.item, qelhop::UValue(n.item), f.item, qelhop::UValue(f.item), true);
    return nr;
}

bool CQelFarSingleHopLumo::NearFollows(const QelHopEnd& nearEnd, const QelHopEnd& farEnd) const {
    // A new choice marks the far channel too, and goes to both ends.
    return nearEnd.item && farEnd.item && !farEnd.item->IsModified() && m_followers.Find(nearEnd.item);
}

// Gives the edited end's value to both ends, the near edit winning if both were made. A far
// refusal restores the item that was not edited and leaves the near end unwritten. The new value
// is not yet put into use here; SetHopParams sends the activation after it.
long CQelFarSingleHopLumo::SetHopInterleaving(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                                              bool* needed) {
    if (needed) *needed = false;
    QelHopEnd n, f;
    const long e = Ends(1139, n, f, false);
    if (e < 0) return e;
    CCfgObject* source = n.item && n.item->IsModified()   ? n.item
                         : f.item && f.item->IsModified() ? f.item
                                                          : nullptr;
    const int value = qelhop::Attr(source);
    if (!source || value == -1) return 0;
    if (needed) return *needed = true, 0;
    if (progress) progress->SetActionString(qelhop::ActionText(Setting::Interleaving));
    qelhop::Snapshot before;
    before.Take(n.item);
    before.Take(f.item);
    qelhop::SetAttr(n.item, value);
    qelhop::SetAttr(f.item, value);
    long r = 0;
    const bool farWritten = f.item && f.item->IsModified();
    if (farWritten) {
        if ((r = qelhop::Write(f, link, buffer, progress)) < 0) {
            before.RestoreAllBut(source);
            return r;
        }
    }
    // The near write must go through once the far end has the value, even after a cancel; a change
    // to the near end alone stays cancellable.
    std::optional<ovra::CleanupScope> follow;
    if (farWritten) follow.emplace();
    if (n.item && n.item->IsModified()) r = qelhop::Write(n, link, buffer, progress);
    return r;
}

// Sends the activation, item 20390 with value 1, to the far radio and then to the near one. The
// items exist just for this call and belong to no model.
long CQelFarSingleHopLumo::SetActivation(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress) {
    std::unique_ptr<CCfgInt> nearItem, farItem;
    try {
        nearItem = std::make_unique<CCfgInt>(20390u, nullptr);
        farItem = std::make_unique<CCfgInt>(m_hop, 20390u, nullptr);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    *nearItem = 1;
    *farItem = 1;
    nearItem->SetAsModified();
    farItem->SetAsModified();
    const unsigned farUnit = m_item.farRadio[0] ? m_item.farRadio[0]->GetFeNumber() : 0;
    const unsigned nearUnit = m_item.nearRadio[0] ? m_item.nearRadio[0]->GetFeNumber() : 0;
    // The far radio may take the new channel before its answer comes back over the hop: its silence is
    // taken as done. A refusal keeps both ends on the channel they run, so the near end is not sent it.
    const long r = qelhop::Write(QelHopEnd{farItem.get(), farUnit}, link, buffer, progress, true);
    if (r < 0) return r;
    ovra::CleanupScope follow;
    return qelhop::Write(QelHopEnd{nearItem.get(), nearUnit}, link, buffer, progress);
}

// Brings the hop up or the near end over, sends channel and interleaving, then activates both ends
// and waits again. Nothing is activated if neither setting was due.
long CQelFarSingleHopLumo::SetHopParams(COvraCore* link, CQelProgressInfo* progress,
                                        CObjDoublet<unsigned> oldFrequency, int) {
    if (progress) progress->SetActionString("Setting hop parameters...", 8);
    if (!CreateDynVariables()) return QEL_E_OUTOFMEMORY;
    BYTE* buffer = m_buffer.get();
    auto position = [progress](int p) {
        if (progress) progress->SetPgPosition(p);
    };
    position(1);
    QelHopEnd n, f;
    // Determined before anything is sent, because a successful follow-up write forgets the entry
    // and NearFollows would then say no.
    const bool follows = Ends(1137, n, f, true) >= 0 && NearFollows(n, f);
    // A run that ends before the channel or the interleaving names what it did not send.
    const auto ended = [&](long result) {
        QelHopEnd ni, fi;
        Ends(1139, ni, fi, false);
        qelhop::NameUnsent(progress, {{f, n}, {fi, ni}}, result);
        return result;
    };
    bool up = false;
    // A near end left behind its far end has broken the hop: it is brought over first, then the hop
    // is waited for.
    const long waited = follows ? 0 : WaitUntilHopUp(up, link, buffer, progress);
    if (waited < 0) return ended(waited);
    position(2);
    bool due = false;
    long r = 0;
    SetHopFrequency(oldFrequency, nullptr, nullptr, nullptr, &due);
    const bool frequency = due;
    if (frequency && (r = SetHopFrequency(oldFrequency, link, buffer, progress, nullptr)) < 0) return ended(r);
    // Makes up for the wait skipped above: with the near end brought over, the hop has to be up
    // before the interleaving is sent across it.
    if (follows && (r = WaitUntilHopUp(up, link, buffer, progress)) < 0) return ended(r);
    // `due` is reused, which is why the channel's answer was saved in `frequency`; the activation
    // below is needed if either one was sent.
    SetHopInterleaving(nullptr, nullptr, nullptr, &due);
    if (!due && !frequency) return waited;
    if (due && (r = SetHopInterleaving(link, buffer, progress, nullptr)) < 0) return ended(r);
    // By now both settings have gone out, so a failure here is returned without naming anything as
    // unsent.
    if ((r = SetActivation(link, buffer, progress)) < 0) return r;
    position(3);
    r = WaitUntilHopUp(up, link, buffer, progress);
    if (r >= 0) position(4);
    return r;
}

// This family has two settings to ask about, channel and interleaving; the old capacity is not
// used. The second query is skipped after a true answer, as it would reset `due`.
bool CQelFarSingleHopLumo::QueryNeedSetHopParams(CObjDoublet<unsigned> oldFrequency, int) {
    bool due = false;
    SetHopFrequency(oldFrequency, nullptr, nullptr, nullptr, &due);
    if (!due) SetHopInterleaving(nullptr, nullptr, nullptr, &due);
    return due;
}
