// The network element and the connected node: building, reading, sending, rescanning.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "CfgItems/CfgDefinitions.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelItems.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "base/Clock.h"
#include "ovra/OvraCore.h"

namespace {

// Definitions of the temporary items used here.
constexpr unsigned kDefUnitTypeNe = 10001;    // 1000 "Equipment/unit type" m:4,1
constexpr unsigned kDefUnitTypeUnit = 10046;  // 1045 "Equipment/unit type" k:4,1

// Returns 0 when no definition carries this guid; the callers below test for 0 before they create
// an item.
unsigned definitionOfGuid(unsigned guid) {
    return QelDefinitionOfGuid(guid);
}

}  // namespace

// The three values are stored before the first read, so they stay set even when the connect fails
// further down.
long CQelNe::CreateFromNode(COvraCore* link, const std::string& nodeVariable, int variableType, int& port,
                            CQelProgressInfo& progress, bool readAll) {
    m_nodeVariable = nodeVariable;
    m_variableType = variableType;
    m_communicationPort = port;
    return CreateFromNode(link, progress, readAll);
}

// The connect runs in a fixed order: release info, equipment structure, tunnel check, unit
// versions, then the tree with its items and sub-blocks, the protection, the basic attributes and
// last the far ends. Each stage uses what the earlier ones stored in the element.
long CQelNe::CreateFromNode(COvraCore* link, CQelProgressInfo& progress, bool readAll) {
    std::vector<BYTE> work;
    try {
        work.assign(kWorkBufferSize, 0);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    BYTE* buffer = work.data();
    long r;
    // Release info comes first because it decides how long one equipment record is
    // (UsesLongEqRecords); a structure parsed with the wrong length would be cut at the wrong
    // offsets.
    if (NeedNodeReleaseInfo()) {
        progress.SetActionString("Reading release info...", 1);
        unsigned mask = 0;
        GetReleaseInfoUsedMask(mask);
        m_releaseInfo.SetReadMask(mask);
        r = m_releaseInfo.CreateFromNode(link, buffer, progress, this);
        progress.SetPgPosition(1);
        if (r < 0) return r;
        base::sleepMs(10);
        if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    }
    progress.SetActionString("Reading equipment structure...", 1);
    r = ReadEQStructureFromNode(link, buffer, progress);
    progress.SetPgPosition(1);
    // The detailed code is already in the failure list, put there by the read itself. The caller
    // gets one code that names the stage.
    if (r < 0) return QEL_E_EQ_STRUCTURE_READ;

    bool tunnel = false;
    if (CheckFenkTunneling(tunnel, link, buffer, progress) < 0) return QEL_E_FENK_TUNNELING;
    // Switched on before the unit versions are read, so these and all later commands on this link
    // run with the mode set.
    if (tunnel && link) link->SetFenkTunnelingMode(true);

    if (ReadUnitVersions(link, buffer, progress) < 0) return QEL_E_UNIT_VERSIONS_READ;

    std::string report;
    // Works on the versions that ReadUnitVersions has just stored in the records, so it can't move
    // ahead of that call.
    r = CompatiblityCheckOfUnitVersions(report);
    if (r == QEL_W_UNIT_VERSIONS_INCOMPATIBLE) {
        // This element is not the model's current one yet: the question carries the report.
        if (progress.SendWarning(r, report) != 1) return progress.GetContinueFlag() ? r : QEL_E_CANCELLED;
    } else if (r < 0) {
        return r;
    }

    const int count = GetEQStructureDim();
    progress.SetActionString("Generating node model...", count);
    // Genitals gets a pointer to the continue flag and reports through a plain counter, so polling
    // is on while it runs and off again before the position is set by hand.
    progress.SetProgressStatusPolling(true);
    CQelFePosition* rec = GetEQStructurePtr();
    unsigned remaining = static_cast<unsigned>(count);
    int built = 0;
    // An empty structure has no first record; the build is then skipped and counts as successful
    // with nothing built.
    r = rec ? Genitals(rec, remaining, &built, progress.GetContinueFlagPtr()) : 0;
    progress.SetProgressStatusPolling(false);
    progress.SetPgPosition(built);
    // Cancel is tested before the result, so a build the user stopped is reported as cancelled
    // whatever code Genitals returned.
    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    if (r < 0) return r;
    if ((r = CreateCfgItems()) < 0) return r;
    if ((r = CreateSbs()) < 0) return r;

    // Starting value for the protection type. The variable is passed to ReSenseProtectionEQ and
    // later handed on to the far-end build, so it has to live until the end of the connect.
    int protection = 9, method1 = 0, method2 = 0;
    ReSenseProtectionEQ(protection, true, link, &progress, true, -1);
    LeaveOutBusesOfUnreadProtection();
    ReSenseProtectionMethod(method1, method2, true, link, &progress);
    ClearAllCfgItemStatus();
    progress.SetPgPosition(count);

    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    // A failure here does not return at once: the far ends are still tried, and r is kept as the
    // result of the connect. The far-end part replaces it only if it is not already an error.
    r = ReadMandatoryCfgItemsFromNode(link, buffer, progress);
    // Kept for later rebuilds: SetupNewEQStructure builds the far ends again only if the connect
    // asked for them.
    m_readAll = readAll;
    if (IsFEMSupported() && readAll) {
        m_farEndActive = true;
        // A far end that fails leaves its hop out and the connect stands, listing what it did not
        // read; a near node that stopped answering (or a lost link) fails it, said once for all the
        // reads it cut short.
        const long far = m_fem->BuildFarEndsListing(protection, link, buffer, progress.GetActor());
        if (QelIsLinkStop(far) && r >= 0) {
            if (CQelProgressActor* actor = progress.GetActor())
                actor->AddToFailureList("Connection to the node", std::string(), far, 0, CFG_NO_PARAM, CFG_NO_PARAM,
                                        far == QEL_E_CONNECTION_LOST
                                            ? "the link was lost while the far ends were read"
                                            : "the node stopped answering while the far ends were read");
            r = far;
        }
    } else {
        m_farEndActive = false;
    }
    return r;
}

// Builds the far ends with a progress of its own, so their failures collect in a private list
// first. They are passed on to notRead unless the link stopped; in that case they are dropped and
// the caller reports the stop once through the returned code.
long CQelFemIF::BuildFarEndsListing(int protection, COvraCore* link, std::uint8_t* buffer,
                                    CQelProgressActor* notRead) {
    CQelProgressInfo local;
    CQelReadFailures failures;
    local.AttachActor(&failures);
    const long far = BuildUpFarNodes(protection, link, buffer, local);
    if (notRead && !QelIsLinkStop(far)) notRead->TakeFailures(failures);
    return far;
}

// Reads into local lists and moves them into the model only on success, so a failed read leaves
// the previous records in place.
long CQelNe::ReadEQStructureFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    m_dirty = false;
    Records present, absent;
    const long r = ReadEQStructureFromNode(link, buffer, progress, present, absent, nullptr);
    if (r < 0) return r;
    m_present = std::move(present);
    m_absent = std::move(absent);
    return r;
}

// Sends the structure command and parses the answer into the caller's lists without touching the
// model's records. The record length comes from info, or from the element's own release info if
// info is null. Every failure is put on the failure list, if there is an actor, before its code is
// returned.
long CQelNe::ReadEQStructureFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                     Records& present, Records& absent, CQelReleaseInfo* info) {
    present.clear();
    absent.clear();
    static const char kCmd[] = "k:6,2,1,1";
    auto fail = [&](long code) {
        if (CQelProgressActor* actor = progress.GetActor())
            actor->AddToFailureList("Equipment structure", kCmd, code, m_feNumber, -1, -1);
        return code;
    };
    if (!link || !buffer) return fail(QEL_E_FAIL);
    // Goes in as the size of the buffer and comes back as the length of the answer. The -1 on the
    // command's size keeps its terminating zero out of the telegram.
    int answerLength = kWorkBufferSize;
    const long r =
        link->ReadMenuCommand(0, reinterpret_cast<const BYTE*>(kCmd), static_cast<int>(sizeof kCmd - 1),
                              buffer, &answerLength, 1, nullptr);
    if (r < 0) return fail(r);
    // These three answers are positive numbers, so the test for r < 0 lets them through; without
    // the mapping an error reply would be parsed as equipment data.
    if (r == 0x03012402) return fail(QEL_E_EQS_ILLEGAL_COMMAND);
    if (r == 0x03012403) return fail(QEL_E_EQS_MISSING_RIGHTS);
    if (r == 0x03012404) return fail(QEL_E_EQS_FUNCTIONAL_ERROR);
    // The parser trusts this length when it checks its own bounds, so a value outside the buffer
    // has to stop here.
    if (answerLength < 0 || answerLength > kWorkBufferSize) return fail(QEL_E_NODE_ANSWER);
    CQelReleaseInfo& ri = info ? *info : m_releaseInfo;
    const long parsed = ParseEQStructureAnswer(buffer, answerLength, ri.UsesLongEqRecords(), present, absent);
    if (parsed < 0) return fail(parsed);
    return r;
}

// Splits the answer into units that are present and units that are not. Byte 1 must be the
// character '1', bytes 2 and 3 hold the data length with the high byte first, and the records
// follow from byte 4. On any error both lists come back empty.
long CQelNe::ParseEQStructureAnswer(const BYTE* answer, int answerLength, bool longRecords, Records& present,
                                    Records& absent) {
    present.clear();
    absent.clear();
    // Record data starts at byte 4: the answer must hold all L bytes of it.
    if (!answer || answerLength < 4 || answer[1] != '1') return QEL_E_NODE_ANSWER;
    // Example: bytes 0x00 0x69 give a length of 105, so the answer must have at least 109 bytes.
    // That makes 5 short records of 21 bytes, or 4 long ones of 25 with the last 5 bytes ignored.
    const int length = (answer[2] << 8) | answer[3];
    if (length > answerLength - 4) return QEL_E_NODE_ANSWER;
    const int size = longRecords ? 25 : 21;
    const int count = length / size;
    try {
        for (int i = 0; i < count; ++i) {
            const BYTE* p = answer + 4 + i * size;
            char name[16] = {};
            // The name is the last 15 bytes of a record: 10 + 15 = 25 in the long form, 6 + 15 =
            // 21 in the short one. The sixteenth byte of the zeroed array stays 0, so a name that
            // fills its field is still terminated.
            std::memcpy(name, p + (size == 25 ? 10 : 6), 15);
            // Trailing spaces are padding and are cut before the lookup: "ABC" followed by 12
            // spaces is looked up as "ABC".
            int n = static_cast<int>(std::strlen(name));
            while (n > 0 && name[n - 1] == ' ') name[--n] = 0;
            std::string canonical;
            // A skipped type ends up in neither list, so the two sizes together can be smaller
            // than count.
            if (TranslateTypeString(canonical, name) == 0) continue;  // a type we do not model
            CQelFePosition rec;
            if (size == 25) {
                DRAVO_FENK_EQSTRUCT2 s;
                std::memcpy(&s, p, 25);
                // The node's spelling is replaced by the canonical one, padded with spaces to 15
                // characters as in the telegram. The field has no terminating zero.
                std::memset(s.typeName, ' ', 15);
                std::memcpy(s.typeName, canonical.data(), std::min<std::size_t>(canonical.size(), 15));
                rec.SetFromEqStruct2(s);
            } else {
                DRAVO_FENK_EQSTRUCT s;
                std::memcpy(&s, p, 21);
                std::memset(s.typeName, ' ', 15);
                std::memcpy(s.typeName, canonical.data(), std::min<std::size_t>(canonical.size(), 15));
                rec.SetFromEqStruct(s);
            }
            (rec.IsPresent() ? present : absent).push_back(rec);
        }
    } catch (const std::bad_alloc&) {
        present.clear();
        absent.clear();
        return QEL_E_OUTOFMEMORY;
    }
    // A node without a single present unit is treated as a bad answer, so callers that get a
    // success can rely on at least one record in present.
    if (present.empty()) {
        absent.clear();
        return QEL_E_NODE_ANSWER;
    }
    return 0;
}

// Does the first two stages of the connect for a caller that brings its own lists and release
// info. The records of the model stay as they are, and info is filled before the structure is read
// because it sets the record length.
long CQelNe::ReadEQStructureFromNodeEx(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                       Records& present, Records& absent, CQelReleaseInfo& info) {
    if (NeedNodeReleaseInfo()) {
        progress.SetActionString("Reading release info...", 1);
        unsigned mask = 0;
        GetReleaseInfoUsedMask(mask);
        info.SetReadMask(mask);
        const long r = info.CreateFromNode(link, buffer, progress, this);
        progress.SetPgPosition(1);
        if (r < 0) return r;
        base::sleepMs(10);
        if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    }
    progress.SetActionString("Reading equipment structure...", 1);
    const long r = ReadEQStructureFromNode(link, buffer, progress, present, absent, &info);
    progress.SetPgPosition(1);
    return r < 0 ? QEL_E_EQ_STRUCTURE_READ : r;
}

namespace {
// The node gave no answer: no answer in time, the link lost, or the wait cut by Cancel.
bool noAnswer(long r) {
    return QelIsLinkStop(r) || QelIsUnconfirmedWrite(r) || QelIsNotSent(r) || r == QEL_E_CANCELLED;
}
// The software version is left out on purpose of the comparison: ReadUnitVersions fills it in
// later, so a freshly scanned record has none yet and would differ from the model's record each
// time.
bool sameRecord(const CQelFePosition& a, const CQelFePosition& b) {
    return std::memcmp(a.m_position, b.m_position, 8) == 0 && a.m_feNumber == b.m_feNumber &&
           a.m_status == b.m_status && a.GetTypeName() == b.GetTypeName();
}
// Compares in order, so the same units listed in another sequence count as a change.
bool sameRecords(const CQelNe::Records& a, const CQelNe::Records& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameRecord(a[i], b[i])) return false;
    return true;
}
}  // namespace

// Reads the structure into the caller's lists and compares it with the model without changing the
// model. Its progress has no actor, so a failed scan is told by the return value alone and leaves
// both lists empty. The lists can then be handed to SetupNewEQStructure.
long CQelNe::ScanEQStructure(COvraCore* link, BYTE* buffer, Records& present, Records& absent, int& changed) {
    present.clear();
    absent.clear();
    changed = 0;
    CQelProgressInfo local;
    const long r = ReadEQStructureFromNode(link, buffer, local, present, absent, nullptr);
    if (r < 0) return r;
    if (!sameRecords(present, m_present) || !sameRecords(absent, m_absent)) changed = 1;
    return 0;
}

// Replaces the whole tree by one built from the given records. Up to the point where the old tree
// is deleted, a failure restores it; after that the new tree stays, even if the call returns an
// error because the node fell silent. The lists are taken by value because the versions are
// written into them before they move into the model.
long CQelNe::SetupNewEQStructure(COvraCore* link, BYTE* buffer, Records present, Records absent,
                                 RefusedEquipment refusedEquipment) {
    // A node that stops answering costs the rebuild one wait, not one per command.
    ovra::StopOnSilenceScope quiet;
    // The versions are read into the new records before they are installed: the user interface
    // and the poller read the model's records and items under the model lock, so everything the
    // rebuild changes in the model, down to the far ends, changes under it.
    ForgetLastRebuild();
    CQelProgressInfo local;
    // A refused version read names its unit and the node's reason, as the connect does.
    CQelProgressActor versionsRefused;
    local.AttachActor(&versionsRefused);
    long r = ReadUnitVersions(link, buffer, local, present);
    // The actor is declared after the progress and so is destroyed first; detaching it keeps the
    // progress from holding a dead pointer.
    local.AttachActor(nullptr);
    if (r < 0) {
        // Units are not looked up here: the tree is still the old one, and the failure's name
        // already carries the type and position of the new unit.
        NoteRebuildRefusals(versionsRefused, false);
        return r;
    }
    // Stays null when the lock is not taken here. The tests before each UnLockNE depend on that,
    // so a lock held by the caller is not released under it.
    CSingleLock* lock = nullptr;
    // A caller that already holds the model lock (the status poller) keeps holding it.
    if (m_root && !m_root->IsLockedByMe()) m_root->LockNE(lock);
    Records oldPresent = std::move(m_present), oldAbsent = std::move(m_absent);
    m_present = std::move(present);
    m_absent = std::move(absent);
    // The old tree waits aside until the new one is complete, so a failure can put it back
    // with its values.
    FeList oldChildren;
    oldChildren.swap(m_children);
    SbList oldSbs;
    oldSbs.swap(m_sbs);
    CfgList oldItems;
    oldItems.swap(m_items);

    CQelFePosition* rec = GetEQStructurePtr();
    unsigned remaining = static_cast<unsigned>(m_present.size());
    // Without a counter and a continue flag: this build can't be cancelled halfway and reports no
    // position.
    r = rec ? Genitals(rec, remaining, nullptr, nullptr) : 0;
    if (r >= 0) r = CreateCfgItems();
    if (r >= 0) r = CreateSbs();
    int protection = 9, m1 = 0, m2 = 0;
    CQelAuxFaultContextIF* faults = GetAuxFaultContext();
    CQelAuxCCContextIF* aux = GetAuxCrossConnectionContext();
    if (r >= 0) {
        // The alarm settings point into the old sub-blocks, and both they and the AUX connections may
        // hold the user's unsent edits: they wait aside with the old tree.
        if (faults) faults->SetAside();
        if (aux) aux->SetAside();
        // A node that gave no answer (or a Cancel) leaves the protection unknown, so the old tree goes
        // back and the Refresh fails. So does a refused equipment, unless the caller lets the user choose
        // one: the units built on the item's starting value would not be the node's. Each refusal is
        // kept with the node's reason; a refused method or primary unit leaves only its item not read.
        CQelProgressInfo protectionReads;
        protectionReads.SetOption(1);  // the first failure ends the reads
        CQelProgressActor protectionRefused;
        protectionReads.AttachActor(&protectionRefused);
        // The node's answer arrives in the items; the result is kept apart from r because a
        // refusal need not fail the rebuild. ProtectionEquipmentRead then tells whether the
        // equipment item holds a value of the node.
        long read = ReSenseProtectionEQ(protection, true, link, &protectionReads, true, -1);
        const bool equipmentRead = ProtectionEquipmentRead();
        LeaveOutBusesOfUnreadProtection();
        // The method is asked only if the equipment was answered, and a refused equipment must not
        // be about to roll the tree back. Otherwise the command would cost time for a tree that is
        // thrown away.
        if (!noAnswer(read) && (equipmentRead || refusedEquipment == RefusedEquipment::LeftToTheUser))
            read = ReSenseProtectionMethod(m1, m2, true, link, &protectionReads);
        protectionReads.AttachActor(nullptr);
        if (noAnswer(read)) {
            r = read;
        } else {
            NoteRebuildRefusals(protectionRefused, true);
            // In this case the method was not asked, so read is still the result of the equipment.
            // If that is not negative although the item was not read, QEL_E_FAIL makes sure that
            // the rollback below is taken.
            if (!equipmentRead && refusedEquipment == RefusedEquipment::KeepsTheModel)
                r = read < 0 ? read : QEL_E_FAIL;
        }
    }
    if (r >= 0) {
        // The user agreed to lose the edits of the old tree before the rebuild.
        if (faults) faults->DropAside();
        if (aux) aux->DropAside();
        m_rebuildTookUnits = true;
        ClearAllCfgItemStatus();
        // Comes after DropAside, since the alarm settings set aside still point into these
        // sub-blocks. From here on the old tree can't be put back.
        DeleteSbs(&oldSbs);
        DeleteCfgItems(&oldItems);
        for (CQelFe* c : oldChildren) delete c;
        // Done under the model lock, so no reader sees the new units before their names have been
        // read or marked as unknown.
        const long got = ReadBasicItemsOfRebuild(link, buffer);
        // The new tree is the node's; a node that stopped answering fails the Refresh and is not
        // asked for its far ends.
        if (noAnswer(got) || quiet.Silent()) {
            m_farEndActive = false;
            if (lock) m_root->UnLockNE(lock);
            Notify();
            return noAnswer(got) ? got : QEL_E_NODE_SILENT;
        }
        if (IsFEMSupported() && m_readAll) {
            // The far ends the picture had, so the caller can say which of them the build lost.
            m_rebuildFarEndsBefore = m_fem->FarEndHops();
            m_farEndActive = true;
            m_rebuildFarEndResult = m_fem->BuildFarEndsListing(protection, link, buffer, m_rebuildFarNotRead.get());
        } else {
            m_farEndActive = false;
        }
        if (lock) m_root->UnLockNE(lock);
        Notify();
        return 0;
    }
    // Roll back to the old tree as it was.
    DeleteSbs(nullptr);
    DeleteCfgItems(nullptr);
    DeleteChildren();
    m_children.swap(oldChildren);
    m_sbs.swap(oldSbs);
    m_items.swap(oldItems);
    m_present = std::move(oldPresent);
    m_absent = std::move(oldAbsent);
    // After the old sub-blocks are back in m_sbs, because the restored alarm settings point into
    // them.
    if (faults) faults->PutBack();
    if (aux) aux->PutBack();
    if (lock) m_root->UnLockNE(lock);
    Notify();
    return r;
}

// Reads the basic items into the new tree and returns the result of the read. The marking and the
// noting run whatever that result is, so an item that got no answer shows as unknown and does not
// pass its starting value off as the node's.
long CQelNe::ReadBasicItemsOfRebuild(COvraCore* link, BYTE* buffer) {
    CQelProgressInfo mandatory;
    // The refusals are kept, as the connect keeps them, and said by the caller.
    CQelProgressActor refused;
    mandatory.AttachActor(&refused);
    const long got = ReadMandatoryCfgItemsFromNode(link, buffer, mandatory);
    mandatory.AttachActor(nullptr);
    MarkBasicItemsNotRead();
    NoteRebuildRefusals(refused, true);
    return got;
}

// Turns refused reads into lines for the caller to show, in the form "unit: item (reason)". The
// unit is left out if nameUnit is false or the number is not in the tree, and the brackets if
// there is no reason. The node's own reason comes before the general text for the code.
void CQelNe::NoteRebuildRefusals(CQelProgressActor& refused, bool nameUnit) {
    for (const auto& failure : refused.GetFailureList()) {
        // A read left unanswered fails the rebuild, which says so itself.
        if (QelRefusalText(failure->GetErrorCode()).empty()) continue;
        std::string name, reason, where;
        failure->GetCommandName(name);
        failure->GetFenkError(reason);
        if (reason.empty()) reason = QelFailureText(failure->GetErrorCode());
        if (CQelFe* unit = nameUnit ? FindFe(static_cast<unsigned>(failure->GetFeNumber())) : nullptr)
            unit->GetVgName(where);
        std::string line = where.empty() ? name : where + ": " + name;
        if (!reason.empty()) line += " (" + reason + ")";
        // The node's own name is asked twice (a basic item, and the root unit's name): said once.
        if (std::find(m_rebuildNotRead.begin(), m_rebuildNotRead.end(), line) == m_rebuildNotRead.end())
            m_rebuildNotRead.push_back(line);
    }
}

long CQelNe::ReadUnitVersions(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    return ReadUnitVersions(link, buffer, progress, m_present);
}

// Fills in the version of each record by asking through a temporary unit of the record's type, so
// the versions can be read before any tree exists. The first failure ends the reading; records
// before it keep their new version.
long CQelNe::ReadUnitVersions(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, Records& records) {
    if (records.empty()) return 0;
    if (!buffer) return QEL_E_OUTOFMEMORY;
    progress.SetActionString("Reading version info...", static_cast<int>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::unique_ptr<CQelFe> unit(ChildBirth(records[i].GetFeType()));
        if (!unit) return QEL_E_OUTOFMEMORY;
        // The temporary unit belongs to no tree, so it has to be told which unit of the node its
        // command is meant for.
        unit->SetFeNumber(records[i].m_feNumber);
        std::string version;
        const long r = unit->ReadVersionFromNode(link, buffer, version);
        if (r < 0) {
            // A refusal names the unit and the node's reason, not only that versions were not read.
            const std::string name =
                records[i].GetTypeName() + " " + records[i].GetPosKey() + ": software version";
            if (CQelProgressActor* actor = progress.GetActor(); actor && !QelRefusalText(r).empty())
                actor->AddToFailureList(name, std::string(), r, records[i].m_feNumber, CFG_NO_PARAM,
                                        CFG_NO_PARAM, QelRefusalText(r));
            return r;
        }
        records[i].m_version = version;
        progress.SetPgPosition(static_cast<int>(i + 1));
    }
    return 0;
}

// Decides whether the connection runs through a unit of the given type: tunnel is set when the
// node's own unit type, asked at number 0, reads the same as that of the unit. Without such a unit
// nothing is asked and tunnel stays false.
long CQelNe::FenkTunneling(bool& tunnel, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                           int type) {
    tunnel = false;
    progress.SetActionString("Checking Fenk channel...", 2);
    CQelFePosition* found = nullptr;
    // The first unit of the type decides; further ones are not asked.
    for (auto& r : m_present) {
        if (r.GetFeType() == type) {
            found = &r;
            break;
        }
    }
    if (!found) return 0;
    std::unique_ptr<CCfgObject> ne(QelMakeItem(kDefUnitTypeNe, nullptr));
    std::unique_ptr<CCfgObject> unit(QelMakeItem(kDefUnitTypeUnit, nullptr));
    if (!ne || !unit) return QEL_E_OUTOFMEMORY;
    // A read the node refused is named with its reason; silence is the link's to tell.
    auto refused = [&](CCfgObject& item, long result, unsigned fe) {
        if (CQelProgressActor* actor = progress.GetActor(); actor && !QelRefusalText(result).empty())
            actor->SafeAddToFailureListAsReadError(&item, result, fe, CFG_NO_PARAM, CFG_NO_PARAM);
        return result;
    };
    long r = ne->ReadOnceFromNode(link, QelChars(buffer), kWorkBufferSize, 0, CFG_NO_PARAM, CFG_NO_PARAM);
    // An item whose ReturnsAlwaysError is set gives an error code in normal use, so its result
    // does not end the check.
    if (r < 0 && !ne->ReturnsAlwaysError()) return refused(*ne, r, 0);
    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    progress.SetPgPosition(1);
    r = unit->ReadOnceFromNode(link, QelChars(buffer), kWorkBufferSize, found->m_feNumber, CFG_NO_PARAM,
                               CFG_NO_PARAM);
    if (r < 0 && !unit->ReturnsAlwaysError()) return refused(*unit, r, found->m_feNumber);
    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    progress.SetPgPosition(2);
    std::string a, b;
    ne->GetValueAsString(a);
    unit->GetValueAsString(b);
    tunnel = a == b;
    return 0;
}

// Reads one item of the network element again. A failed read is listed and still returns 0, so the
// caller goes on to the next item, unless option 1 is set, where the first failure ends the
// sequence. Cancel ends it in either case.
long CQelNe::ReReadNeItem(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, unsigned itemId,
                          unsigned sb) {
    CCfgObject* item = nullptr;
    // A family that has no such item has nothing to read.
    if (!SeekCfgObject(itemId, sb, CFG_NO_PARAM)) return 0;
    const long r = RefreshCfgItem(&item, link, buffer, 0, itemId, sb, CFG_NO_PARAM);
    if (r < 0) {
        if (CQelProgressActor* actor = progress.GetActor())
            actor->AddToFailureListAsReadError(item, r, 0, sb, CFG_NO_PARAM);
        if (progress.CheckOption(1)) return r;
    }
    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    return 0;
}

namespace {
// Shared by the reading and by the marking afterwards, so an item that is read here is also marked
// if no value came.
constexpr unsigned kBasicItems[] = {1000, 1001, 1004, 1006, 1005, 1007, 1042, 1018, 1023, 1264};
// Item 1042 is addressed with sub-block 72, the others in the table without one. Reading and
// marking both go through this function, so they look up the same object.
constexpr unsigned basicItemSb(unsigned id) {
    return id == 1042 ? 72 : CFG_NO_PARAM;
}
// Leaves alone an edit the user has not sent and a value that has been read; only an item with
// neither becomes unknown.
void markNotRead(CCfgObject* item) {
    if (item && !item->IsModified() && !item->IsReadAlready()) item->SetValueUnknown(true);
}
// Covers the units below the given one at every depth, but not its own name; MarkBasicItemsNotRead
// marks that of the root itself.
void markNamesNotRead(CQelFe& unit) {
    for (CQelFe* c : unit.GetChildren()) {
        markNotRead(c->GetNameCfgObject());
        markNamesNotRead(*c);
    }
}
}  // namespace

void CQelNe::MarkBasicItemsNotRead() {
    for (unsigned id : kBasicItems) markNotRead(SeekCfgObject(id, basicItemSb(id), CFG_NO_PARAM));
    markNotRead(GetNameCfgObject());
    markNamesNotRead(*this);
}

// Reads the items of the table and then lets the base class go on with its own mandatory items.
// With option 1 off, a refused item does not stop the rest.
long CQelNe::ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    progress.SetActionString("Reading basic attributes...", 10);
    // The bound and the step count above equal the number of entries in kBasicItems; a new entry
    // needs both raised, or it is marked as not read without having been asked.
    for (int i = 0; i < 10; ++i) {
        const unsigned sb = basicItemSb(kBasicItems[i]);
        const long r = ReReadNeItem(link, buffer, progress, kBasicItems[i], sb);
        if (r < 0) return r;
        progress.SetPgPosition(i + 1);
    }
    return CQelFe::ReadMandatoryCfgItemsFromNode(link, buffer, progress);
}

// Same rules as for the basic items: a family without one of the two is skipped, and a refusal
// returns an error only with option 1.
long CQelNe::ReadSecurityCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    for (unsigned id : {1261u, 1262u}) {
        const long r = ReReadNeItem(link, buffer, progress, id, CFG_NO_PARAM);
        if (r < 0) return r;
    }
    return 0;
}

// Reads the full configuration in four steps: release info, units, cross-connections and AUX
// connections. A step that returns an error ends the read, and what was read up to then stays in
// the model.
long CQelNe::ReadAllFromNodeAfterConnect(COvraCore* link, CQelProgressInfo& progress, int flags) {
    std::vector<BYTE> work;
    try {
        work.assign(kWorkBufferSize, 0);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    BYTE* buffer = work.data();
    // Items that ask the same command share one answer.
    ovra::ReadPhase phase(link);
    progress.SetActionString("Reading release info...", 1);
    long r = m_releaseInfo.ReadFromNode(link, buffer, progress);
    progress.SetPgPosition(1);
    if (r < 0) return r;
    int count = 0;
    CountFes(count);
    progress.SetActionString("Reading unit configurations...", count);
    progress.SetItemCount(qelwalk::CountItems(*this, false, 0, flags));
    r = CQelFe::ReadFromNode(link, buffer, progress, flags);
    if (r < 0) return r;
    if (m_storage) {
        unsigned n = 0;
        if ((r = m_storage->GetProgressInfoForNodeRead(n)) < 0) return r;
        progress.SetActionString("Reading cross-connection data...", static_cast<int>(n));
        // The storage works on raw pointers to the flag and the position and makes no calls on
        // progress, so polling has to run for as long as it reads. The same holds when SendToNode
        // writes.
        progress.SetProgressStatusPolling(true);
        r = m_storage->ReadStorageDataFromNode(link, *progress.GetContinueFlagPtr(),
                                               *progress.GetPgPositionPtr());
        progress.SetProgressStatusPolling(false);
        progress.SetPgPosition(static_cast<int>(n));
        if (r < 0) return r;
    }
    if (CQelAuxCCContextIF* aux = GetAuxCrossConnectionContext())
        return aux->ReadStorageDataFromNode(link, progress);
    return r;
}

long CQelNe::SendToNode(COvraCore* link, CQelProgressInfo& progress, int modifiedOnly, int skipControl) {
    std::vector<BYTE> work;
    try {
        work.assign(kWorkBufferSize, 0);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return SendToNode(link, work.data(), progress, modifiedOnly, skipControl);
}

// Sends the attributes first, then the cross-connections, then the AUX connections. The first
// error ends the sequence, so later parts are not sent, while what the node has already accepted
// is not taken back.
long CQelNe::SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                        int skipControl) {
    int count = 0;
    CountFes(count);
    progress.SetActionString("Sending attributes to the node...", count);
    progress.SetItemCount(qelwalk::CountItems(*this, true, modifiedOnly, skipControl));
    // Before the attributes go out, so it also happens when that step fails and the storage is not
    // reached.
    if (m_storage) m_storage->ForgetSendFailure();
    long r = CQelFe::SendToNode(link, buffer, progress, modifiedOnly, skipControl, 0);
    if (r < 0) return r;
    if (m_storage) {
        unsigned n = 0;
        if ((r = m_storage->GetProgressInfoForNodeWrite(n)) < 0) return r;
        progress.SetActionString("Sending cross-connection data...", static_cast<int>(n));
        progress.SetProgressStatusPolling(true);
        r = m_storage->WriteStorageDataIntoNode(link, *progress.GetContinueFlagPtr(),
                                                *progress.GetPgPositionPtr());
        progress.SetProgressStatusPolling(false);
        progress.SetPgPosition(static_cast<int>(n));
        if (r < 0) return r;
    }
    if (CQelAuxCCContextIF* aux = GetAuxCrossConnectionContext()) {
        r = aux->WriteStorageDataIntoNode(link, progress);
        if (r < 0) return r;
    }
    return r;
}

long CQelNe::FreshCCOAttributes(COvraCore* link, CQelProgressInfo& progress, unsigned textId) {
    std::vector<BYTE> work;
    try {
        work.assign(kWorkBufferSize, 0);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return CQelFe::FreshCCOAttributes(link, work.data(), progress, textId);
}

// Sends one command through an item that is made for it and not added to the tree. An empty value
// leaves the item as it was created. Failures are listed here, so callers pass their progress and
// don't list them again.
long CQelNe::WriteTempItem(unsigned definitionId, const std::string& value, COvraCore* link, BYTE* buffer,
                           unsigned p1, CQelProgressInfo* progress, CCfgObject** keep) {
    std::unique_ptr<CCfgObject> item(QelMakeItem(definitionId, this));
    if (!item) return QEL_E_OUTOFMEMORY;
    if (!value.empty()) QelSetItemText(item.get(), value);
    const long r = item->WriteIntoNode(link, QelChars(buffer), kWorkBufferSize, 0, p1, CFG_NO_PARAM);
    if (r < 0 && progress && progress->GetActor())
        progress->GetActor()->SafeAddToFailureListAsSendError(item.get(), r, 0, p1, CFG_NO_PARAM);
    // Ownership goes to the caller, also after a failed write, so the item can still be examined.
    // Without keep it is deleted on return.
    if (keep) *keep = item.release();
    return r;
}

// If the command has no definition, nothing is sent and QEL_E_FAIL is returned.
long CQelNe::InstallAll(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    progress.SetActionString("Installing units...", 1);
    const unsigned def = definitionOfGuid(1284);
    const long r = def ? WriteTempItem(def, "", link, buffer, CFG_NO_PARAM, &progress) : QEL_E_FAIL;
    progress.SetPgPosition(1);
    return r;
}

// Installs or uninstalls one unit and mirrors the result in the records. If QueryNeedUnitInstall
// finds nothing to do, its own result is returned and the node is not asked.
long CQelNe::InstallUnit(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int fe, int uninstall) {
    int need = 0;
    long r = QueryNeedUnitInstall(need, fe, uninstall);
    if (!need) return r;
    progress.SetActionString(uninstall ? "Uninstalling unit..." : "Installing unit...", 1);
    const unsigned def = definitionOfGuid(uninstall ? 1446 : 1445);
    if (!def) return QEL_E_FAIL;
    r = 0;
    int position = 0;
    for (Records* list : {&m_absent, &m_present}) {
        for (auto& rec : *list) {
            if (rec.m_feNumber != fe) continue;
            // Uninstalling needs a unit that is installed, present or not; installing needs one
            // that is present and not yet installed. A record in m_absent can therefore be
            // uninstalled but not installed.
            const bool act = uninstall ? rec.IsInstalled() : (!rec.IsInstalled() && rec.IsPresent());
            if (act) {
                r = WriteTempItem(def, "", link, buffer, static_cast<unsigned>(fe), &progress);
                // The status bit follows the node only after it accepted the command, so the
                // records match without reading the structure again. The other status bits are
                // kept.
                if (r >= 0) {
                    if (uninstall)
                        rec.m_status &= static_cast<std::uint8_t>(~CQelFePosition::kInstalled);
                    else
                        rec.m_status |= CQelFePosition::kInstalled;
                }
                progress.SetPgPosition(++position);
            }
            // At most one record per list is handled; the search then goes on in the other list.
            break;
        }
    }
    return r;
}

// Finds the unit in the tree by the slot byte and continues with its own number; without a unit
// there, nothing is sent.
long CQelNe::InstallUnit(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, BYTE slotByte,
                         int uninstall) {
    CQelFe* unit = FindFe(slotByte);
    if (!unit) return QEL_E_SLOT_UNIT_MISSING;
    return InstallUnit(link, buffer, progress, static_cast<int>(unit->GetFeNumber()), uninstall);
}

// A failed command is tolerated: it returns 0 unless option 1 is set, and a refused write is found
// in the failure list.
long CQelNe::SetToNormalState(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    const unsigned def = definitionOfGuid(1498);
    const long r = def ? WriteTempItem(def, "", link, buffer, CFG_NO_PARAM, &progress) : QEL_E_FAIL;
    if (r < 0 && progress.CheckOption(1)) return r;
    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    return 0;
}

// Without a link there is nothing to reopen, which counts as success.
long CQelNe::RecreateConnection(COvraCore* link) {
    return link ? link->ReOpenAndCheckConnection() : 0;
}

long CQelNe::GetEQStructureCheckSum(COvraCore* link, std::string& text) {
    std::vector<BYTE> work;
    try {
        work.assign(kWorkBufferSize, 0);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    const unsigned def = definitionOfGuid(1425);
    std::unique_ptr<CCfgObject> item(def ? QelMakeItem(def, this) : nullptr);
    if (!item) return QEL_E_OUTOFMEMORY;
    const long r = item->ReadOnceFromNode(link, QelChars(work.data()), kWorkBufferSize, m_feNumber,
                                          CFG_NO_PARAM, CFG_NO_PARAM);
    // An item that returns an error code in normal use still delivers its value, so this counts as
    // success. On a real failure text keeps what the caller put in.
    if (r >= 0 || item->ReturnsAlwaysError()) {
        item->GetValueAsString(text);
        return 0;
    }
    return r;
}

long CQelNe::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    changed = false;
    m_lastNearScan = 0;
    // Declared outside the block below because buffer may point into it until the scan returns; it
    // stays empty if the caller brings a buffer of at least the working size.
    std::vector<BYTE> own;
    if (!buffer) {
        try {
            own.assign(kWorkBufferSize, 0);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        buffer = own.data();
    }
    return m_fem->ScanStatus(changed, link, progress, buffer);
}
