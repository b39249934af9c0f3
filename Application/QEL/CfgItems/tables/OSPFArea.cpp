#include "CfgItems/tables/OSPFArea.h"

#include <algorithm>

#include "CfgItems/tables/TableLink.h"
#include "CfgItems/tables/TableRows.h"
#include "CfgItems/tables/TableText.h"
#include "base/BigEndian.h"
#include "base/Format.h"

using namespace cfgtables;

namespace {
constexpr unsigned kReadAreas = 20534, kAddCarrier = 20535, kRemoveCarrier = 20536, kTypeCarrier = 20537,
                   kReadRanges = 20538;
constexpr std::size_t kAreaRecord = 7, kRangeRecord = 15;

// One command carried as the value of a "%s" definition.
long sendCarried(COvraCore* link, unsigned int unit, unsigned definition, const std::string& command) {
    const std::string tmpl = commandTemplate(definition, true);
    return sendText(link, unit, CfgFormatTemplate(tmpl, {command}), 0, nullptr);
}
}  // namespace

std::string OSPFAreaItem::GetAddCommand(int) {
    return base::format("k:6,2,200,6,3,1,0x%x", m_areaId);
}
std::string OSPFAreaItem::GetRemoveCommand(int) {
    return base::format("k:6,2,200,6,3,2,%d", m_areaIndex);
}
std::string OSPFAreaItem::GetSetTypeCommand() {
    return base::format("k:6,2,200,6,3,3,%d,1,%d", m_areaIndex, m_areaType);
}
std::string OSPFAreaItem::GetName() {
    return m_areaIndex == 0xFFFF ? std::string("Area") : base::format("Area %d", m_areaIndex);
}
std::string OSPFAreaItem::GetId() {
    return cfgtables::DWORDToIPText(m_areaId);
}
std::string OSPFAreaItem::GetType() {
    switch (m_areaType) {
        case ospf_area_stub:
            return "stub";
        case ospf_area_normal:
            return "normal";
        case ospf_area_nssa:
            return "NSSA";
        default:
            return "unknown";
    }
}
void OSPFAreaItem::SetType(ospf_area_type type) {
    if (type != m_areaType) m_typeChanged = true;
    m_areaType = type;
    // Changed back to the type the node holds: nothing is left to send.
    if (m_onNode && m_nodeType == type) m_typeChanged = false;
}
std::string OSPFAreaItem::toString() {
    return base::format("%s %s %d", "Area", cfgtables::DWORDToIPText(m_areaId).c_str(), m_areaType);
}

std::string OSPFRangeItem::GetAddCommand(int areaIndex) {
    return base::format("k:6,2,200,6,3,4,%d,1,0x%x,0x%x,%d", areaIndex, m_address, m_mask, m_advertise);
}
std::string OSPFRangeItem::GetRemoveCommand(int areaIndex) {
    return base::format("k:6,2,200,6,3,4,%d,2,%d", areaIndex, m_rangeIndex);
}
std::string OSPFRangeItem::GetName() {
    return m_rangeIndex == 0xFFFF ? std::string("   Range") : base::format("   Range %d", m_rangeIndex);
}
std::string OSPFRangeItem::GetAddress() {
    return cfgtables::DWORDToIPText(m_address);
}
std::string OSPFRangeItem::GetMask() {
    return cfgtables::DWORDToIPText(m_mask);
}
std::string OSPFRangeItem::GetAdvertise() {
    return m_advertise == 0 ? "no" : m_advertise == 1 ? "yes" : "unknown";
}
std::string OSPFRangeItem::toString() {
    return base::format("%s %s %s %s %d", "Range", cfgtables::DWORDToIPText(m_areaId).c_str(),
                        cfgtables::DWORDToIPText(m_address).c_str(), cfgtables::DWORDToIPText(m_mask).c_str(),
                        m_advertise);
}

CCfgOSPFArea::CCfgOSPFArea(unsigned int definitionId, CCfgParent* parent) : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

CCfgOSPFArea::~CCfgOSPFArea() {
    CleanUp();
    CleanBackups();
}

void CCfgOSPFArea::deleteArea(OSPFAreaItem* area) {
    if (!area) return;
    for (auto* r : area->m_ranges) delete r;
    area->m_ranges.clear();
    delete area;
}

void CCfgOSPFArea::deleteAreas(std::vector<OSPFAreaItem*>& areas) {
    for (auto* a : areas) deleteArea(a);
    areas.clear();
}

namespace {
// Pending removals hold areas whose ranges were queued on their own.
void deleteRemovals(std::vector<OSPFItem*>& removals) {
    for (auto* item : removals) {
        if (auto* area = dynamic_cast<OSPFAreaItem*>(item)) area->m_ranges.clear();
        delete item;
    }
    removals.clear();
}

std::vector<OSPFItem*> copyRemovals(const std::vector<OSPFItem*>& removals) {
    std::vector<OSPFItem*> out;
    for (auto* item : removals) {
        if (const auto* area = dynamic_cast<const OSPFAreaItem*>(item)) {
            auto* copy = new OSPFAreaItem(*area);
            copy->m_ranges.clear();
            out.push_back(copy);
        } else if (const auto* range = dynamic_cast<const OSPFRangeItem*>(item)) {
            out.push_back(new OSPFRangeItem(*range));
        }
    }
    return out;
}
}  // namespace

void CCfgOSPFArea::CleanUp() {
    deleteAreas(m_areas);
    deleteRemovals(m_removals);
}

void CCfgOSPFArea::CleanBackups() {
    deleteAreas(m_backup);
    deleteRemovals(m_backupRemovals);
}

std::vector<OSPFAreaItem*> CCfgOSPFArea::deepCopy(const std::vector<OSPFAreaItem*>& areas) {
    std::vector<OSPFAreaItem*> out;
    for (const auto* a : areas) {
        auto* copy = new OSPFAreaItem(*a);
        copy->m_ranges.clear();
        for (const auto* r : a->m_ranges) copy->m_ranges.push_back(new OSPFRangeItem(*r));
        out.push_back(copy);
    }
    return out;
}

bool CCfgOSPFArea::AddArea(OSPFAreaItem* area) {
    if (!area) return false;
    for (const auto* a : m_areas)
        if (a->m_areaId == area->m_areaId) return false;
    // An area of the node removed and entered again is the node's still: it keeps its index and its
    // removal is dropped, so the node is not made to drop it and its ranges and take it anew. The
    // ranges removed with it stay removed, and only a type other than the node's is sent.
    const auto removed = std::find_if(m_removals.begin(), m_removals.end(), [&](OSPFItem* item) {
        const auto* old = dynamic_cast<const OSPFAreaItem*>(item);
        return old && old->m_onNode && old->m_areaId == area->m_areaId;
    });
    if (removed != m_removals.end()) {
        const auto* old = static_cast<const OSPFAreaItem*>(*removed);
        area->m_onNode = true;
        area->m_areaIndex = old->m_areaIndex;
        area->m_nodeType = old->m_nodeType;
        area->m_typeChanged = old->m_nodeType != area->m_areaType;
        delete *removed;  // its ranges were queued on their own
        m_removals.erase(removed);
    }
    m_areas.push_back(area);
    return true;
}

bool CCfgOSPFArea::AddRange(OSPFRangeItem* range) {
    if (!range) return false;
    for (auto* a : m_areas) {
        if (a->m_areaId != range->m_areaId) continue;
        // A range of the node removed and entered again as it was is the node's still: its removal
        // is dropped and nothing is sent for it.
        const auto removed = std::find_if(m_removals.begin(), m_removals.end(), [&](OSPFItem* item) {
            const auto* old = dynamic_cast<const OSPFRangeItem*>(item);
            return old && old->m_onNode && a->m_onNode && old->m_parentAreaIndex == a->m_areaIndex &&
                   old->m_address == range->m_address && old->m_mask == range->m_mask &&
                   old->m_advertise == range->m_advertise;
        });
        if (removed != m_removals.end()) {
            const auto* old = static_cast<const OSPFRangeItem*>(*removed);
            range->m_onNode = true;
            range->m_rangeIndex = old->m_rangeIndex;
            range->m_parentAreaIndex = old->m_parentAreaIndex;
            delete *removed;
            m_removals.erase(removed);
        }
        a->m_ranges.push_back(range);
        return true;
    }
    return false;
}

bool CCfgOSPFArea::Remove(OSPFItem* item) {
    if (!item) return false;
    for (auto it = m_areas.begin(); it != m_areas.end(); ++it) {
        OSPFAreaItem* area = *it;
        const auto r = std::find(area->m_ranges.begin(), area->m_ranges.end(), item);
        if (r != area->m_ranges.end()) {
            m_removals.push_back(*r);
            area->m_ranges.erase(r);
            return true;
        }
        if (area == item) {
            for (auto* range : area->m_ranges) m_removals.push_back(range);
            area->m_ranges.clear();
            m_removals.push_back(area);
            m_areas.erase(it);
            return true;
        }
    }
    return false;
}

std::string& CCfgOSPFArea::GetValueAsString(std::string& out) {
    out.clear();
    for (auto* a : m_areas) {
        out += "{" + a->toString() + "} ";
        for (auto* r : a->m_ranges) out += "{" + r->toString() + "} ";
    }
    return out;
}

void CCfgOSPFArea::chopString(std::string& text) {
    const std::string s = stripRow(text);
    std::vector<std::string> f;
    std::size_t start = 0;
    while (start <= s.size()) {
        const auto b = s.find(' ', start);
        f.push_back(trim(s.substr(start, b == std::string::npos ? std::string::npos : b - start)));
        if (b == std::string::npos) break;
        start = b + 1;
    }
    if (f.empty()) return;
    if (f[0] == "Range" && f.size() >= 5) {
        auto* r = new OSPFRangeItem;
        r->m_areaId = cfgtables::IPTextToDWORD(f[1]);
        r->m_address = cfgtables::IPTextToDWORD(f[2]);
        r->m_mask = cfgtables::IPTextToDWORD(f[3]);
        r->m_advertise = static_cast<std::uint8_t>(atoiText(f[4]));
        if (!AddRange(r)) delete r;
    } else if (f[0] == "Area" && f.size() >= 3) {
        auto* a = new OSPFAreaItem;
        a->m_areaId = cfgtables::IPTextToDWORD(f[1]);
        a->m_areaType = static_cast<std::uint8_t>(atoiText(f[2]));
        if (!AddArea(a)) delete a;
    }
}

int CCfgOSPFArea::SetValueFromString(const std::string& text) {
    NoteRowsGiven();
    CleanUp();
    if (text.empty()) return 0;
    for (auto row : splitBraced(text)) chopString(row);
    return 1;
}

void CCfgOSPFArea::Save() {
    CleanBackups();
    m_backup = deepCopy(m_areas);
    m_backupRemovals = copyRemovals(m_removals);
    CCfgObject::Save();
}

void CCfgOSPFArea::Restore() {
    CleanUp();
    m_areas = deepCopy(m_backup);
    m_removals = copyRemovals(m_backupRemovals);
    if (IsSaved()) CCfgObject::Restore();
}

std::vector<OSPFAreaItem*> CCfgOSPFArea::RrawDataToAreaTable(const std::uint8_t* data, std::size_t length) {
    std::vector<OSPFAreaItem*> out;
    if (!data || length < kBlockHeader) return out;
    const std::size_t n = (length - kBlockHeader) / kAreaRecord;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = data + kBlockHeader + i * kAreaRecord;
        auto* a = new OSPFAreaItem;
        a->m_areaIndex = base::be16(p);
        a->m_areaId = base::be32(p + 2);
        a->m_areaType = p[6];
        a->m_nodeType = p[6];
        a->m_onNode = true;
        out.push_back(a);
    }
    return out;
}

std::vector<OSPFRangeItem*> CCfgOSPFArea::RangesOf(const std::uint8_t* data, std::size_t length,
                                                   int areaIndex) {
    std::vector<OSPFRangeItem*> out;
    if (!data || length < kBlockHeader) return out;
    const std::size_t n = (length - kBlockHeader) / kRangeRecord;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = data + kBlockHeader + i * kRangeRecord;
        auto* r = new OSPFRangeItem;
        r->m_rangeIndex = base::be16(p);
        r->m_areaId = base::be32(p + 2);
        r->m_address = base::be32(p + 6);
        r->m_mask = base::be32(p + 10);
        r->m_advertise = p[14];
        r->m_onNode = true;
        r->m_parentAreaIndex = areaIndex;
        out.push_back(r);
    }
    return out;
}

long CCfgOSPFArea::readAreaList(COvraCore* link, std::vector<OSPFAreaItem*>& areas) {
    std::vector<std::uint8_t> answer;
    long r = readText(link, 0, commandTemplate(kReadAreas, false), 1, &m_error, &answer);
    if (commandFailed(r)) return r;
    const auto data = tableDataLength(answer.size());
    if (!data) return QEL_E_INVALID_DATA;
    areas = RrawDataToAreaTable(answer.data(), *data);
    m_error.ClearError();
    return 0;
}

long CCfgOSPFArea::readRanges(COvraCore* link, int areaIndex, std::vector<OSPFRangeItem*>& ranges) {
    std::vector<std::uint8_t> answer;
    const std::string cmd = CfgFormatTemplate(commandTemplate(kReadRanges, false), {areaIndex});
    long r = readText(link, 0, cmd, 1, &m_error, &answer);
    if (commandFailed(r)) return r;
    const auto data = tableDataLength(answer.size());
    if (!data) return QEL_E_INVALID_DATA;
    ranges = RangesOf(answer.data(), *data, areaIndex);
    return 0;
}

long CCfgOSPFArea::ReadOnceFromNode(COvraCore* link, char*, int, unsigned int, unsigned int, unsigned int) {
    const ReadToken token = BeginRead();
    ReadScope scope(*this, &m_error);
    std::vector<OSPFAreaItem*> areas;
    const long listed = readAreaList(link, areas);
    if (listed < 0) return scope.end(listed);
    // Areas the user changed while the node answered stay, marked for the send; the rows the read
    // replaces are the table's: freed here, not left behind.
    if (!StoreIfUnedited(token, [&] {
            NoteRowsReplaced();
            deleteAreas(m_areas);
            m_areas = areas;
        })) {
        deleteAreas(areas);
        return scope.end(0);
    }
    long failure = 0;
    for (auto* area : m_areas) {
        std::vector<OSPFRangeItem*> ranges;
        const long r = readRanges(link, area->m_areaIndex, ranges);
        if (r < 0) {
            failure = r;
            continue;
        }
        for (auto* range : ranges) area->m_ranges.push_back(range);
    }
    if (failure < 0) return scope.end(failure);
    m_error.ClearError();
    MarkReadSince(token);
    return scope.end(0);
}

long CCfgOSPFArea::adoptNodeAreas(COvraCore* link) {
    std::vector<OSPFAreaItem*> nodeAreas;
    const long listed = readAreaList(link, nodeAreas);
    if (listed < 0) return listed;
    long failure = 0;
    for (auto* area : m_areas) {
        const auto n = std::find_if(nodeAreas.begin(), nodeAreas.end(),
                                    [&](const OSPFAreaItem* a) { return a->m_areaId == area->m_areaId; });
        if (area->m_onNode || n == nodeAreas.end()) continue;
        const int index = (*n)->m_areaIndex;
        std::vector<OSPFRangeItem*> nodeRanges;
        if (!area->m_ranges.empty()) {
            // Without the node's ranges the area stays as it is: its ranges could be sent twice.
            const long r = readRanges(link, index, nodeRanges);
            if (r < 0) {
                failure = r;
                continue;
            }
        }
        area->m_onNode = true;
        area->m_areaIndex = static_cast<std::uint16_t>(index);
        area->m_nodeType = (*n)->m_areaType;
        if ((*n)->m_areaType != area->m_areaType) area->m_typeChanged = true;
        for (auto* range : area->m_ranges) {
            for (const auto* nr : nodeRanges) {
                if (range->m_onNode || nr->m_address != range->m_address || nr->m_mask != range->m_mask ||
                    nr->m_advertise != range->m_advertise)
                    continue;
                range->m_onNode = true;
                range->m_rangeIndex = nr->m_rangeIndex;
                range->m_parentAreaIndex = index;
            }
        }
        for (auto* nr : nodeRanges) delete nr;
    }
    deleteAreas(nodeAreas);
    return failure;
}

bool CCfgOSPFArea::AreaIdOnNode(COvraCore* link, std::uint32_t areaId) {
    std::vector<OSPFAreaItem*> areas;
    if (readAreaList(link, areas) < 0) return false;
    const bool listed =
        std::any_of(areas.begin(), areas.end(), [&](const OSPFAreaItem* a) { return a->m_areaId == areaId; });
    deleteAreas(areas);
    return listed;
}

bool CCfgOSPFArea::RemovedOnNode(COvraCore* link, int areaIndex, int rangeIndex) {
    std::vector<OSPFAreaItem*> areas;
    if (readAreaList(link, areas) < 0) return false;
    const bool areaListed = std::any_of(areas.begin(), areas.end(),
                                        [&](const OSPFAreaItem* a) { return a->m_areaIndex == areaIndex; });
    deleteAreas(areas);
    if (!areaListed || rangeIndex < 0) return !areaListed;
    std::vector<OSPFRangeItem*> ranges;
    if (readRanges(link, areaIndex, ranges) < 0) return false;
    const bool rangeListed = std::any_of(ranges.begin(), ranges.end(),
                                         [&](const OSPFRangeItem* r) { return r->m_rangeIndex == rangeIndex; });
    for (auto* r : ranges) delete r;
    return !rangeListed;
}

std::optional<bool> CCfgOSPFArea::RangeHeld(COvraCore* link, const OSPFAreaItem& area,
                                            const OSPFRangeItem& range) {
    const auto same = [&](const OSPFRangeItem* r) {
        return r->m_address == range.m_address && r->m_mask == range.m_mask &&
               r->m_advertise == range.m_advertise;
    };
    std::vector<OSPFRangeItem*> nodeRanges;
    if (readRanges(link, area.m_areaIndex, nodeRanges) < 0) return std::nullopt;
    const auto listed = std::count_if(nodeRanges.begin(), nodeRanges.end(), same);
    for (auto* r : nodeRanges) delete r;
    const auto kept = std::count_if(area.m_ranges.begin(), area.m_ranges.end(),
                                    [&](const OSPFRangeItem* r) { return r->m_onNode && same(r); });
    return listed > kept;
}

long CCfgOSPFArea::WriteOnceIntoNode(COvraCore* link, char*, int, unsigned int unit, unsigned int,
                                     unsigned int) {
    // Nothing left to send (a type changed back included): the node gets no command, not even a read.
    const bool pending =
        !m_removals.empty() || std::any_of(m_areas.begin(), m_areas.end(), [](OSPFAreaItem* a) {
            return !a->m_onNode || a->m_typeChanged ||
                   std::any_of(a->m_ranges.begin(), a->m_ranges.end(),
                               [](OSPFRangeItem* r) { return !r->m_onNode; });
        });
    if (!pending) return 0;
    WriteOutcome outcome;
    // 1. Removals, ranges before their area; a refused one stays pending.
    std::vector<OSPFItem*> stillPending;
    for (auto* item : m_removals) {
        if (!item->m_onNode) {
            delete item;
            continue;
        }
        const bool isRange = item->GetItemType() == ospf_range_item;
        const int areaIndex = isRange ? item->m_parentAreaIndex : item->GetAreaIndex();
        long r = sendCarried(link, unit, kRemoveCarrier, item->GetRemoveCommand(areaIndex));
        if (refusedAsFunctional(r) && RemovedOnNode(link, areaIndex, isRange ? item->GetRangeIndex() : -1)) r = 0;
        if (commandFailed(r)) {
            outcome.note(r);
            stillPending.push_back(item);
        } else {
            // The node removes an area with its ranges: a refused range removal of it is done, and
            // kept it would name a range of the next area given this index.
            if (!isRange)
                std::erase_if(stillPending, [&](OSPFItem* range) {
                    if (range->GetItemType() != ospf_range_item ||
                        range->m_parentAreaIndex != item->GetAreaIndex())
                        return false;
                    delete range;
                    return true;
                });
            delete item;
        }
    }
    m_removals = stillPending;
    // A read after a removal or add whose answer did not come (a Cancel, a lost answer) that fails in
    // turn (a Cancel keeps it from being sent) ends the send: the user hears that the node may hold
    // the change, not that nothing was sent.
    const auto endedBy = [&outcome](long r) {
        return outcome.result < 0 && !notCarriedOut(outcome.result) ? outcome.result : r;
    };

    // Areas of a node file: the ones the node holds already are taken as its own, with their
    // ranges, and not added again.
    std::vector<OSPFAreaItem*> fresh;
    for (auto* area : m_areas)
        if (!area->m_onNode) fresh.push_back(area);
    if (!fresh.empty() && (!(m_dwStatus & CFG_STATUS_READ) || RowsNotRead())) {
        const long r = adoptNodeAreas(link);
        if (r < 0) return endedBy(r);
    }

    // 2. New areas; an area the node took is not sent again.
    for (auto* area : m_areas) {
        if (area->m_onNode) continue;
        long r = sendCarried(link, unit, kAddCarrier, area->GetAddCommand(0));
        // An area id the node holds already (its add's answer lost and the repeat refused) is the
        // node's: step 3 gives it the node's index.
        if (refusedAsFunctional(r) && AreaIdOnNode(link, area->m_areaId)) r = 0;
        if (commandFailed(r)) {
            outcome.note(r);
        } else {
            // The node gives an area it adds a type of its own: the area's type stays to be sent
            // until the node lists it.
            area->m_onNode = true;
            area->m_typeChanged = true;
        }
    }

    // 3. The node's indexes of the areas; a type the node lists is confirmed.
    std::vector<OSPFAreaItem*> nodeAreas;
    const long listed = readAreaList(link, nodeAreas);
    if (listed < 0) return endedBy(listed);
    for (auto* area : m_areas) {
        for (const auto* n : nodeAreas) {
            if (n->m_areaId != area->m_areaId) continue;
            area->m_areaIndex = n->m_areaIndex;
            area->m_nodeType = n->m_areaType;
            if (n->m_areaType == area->m_areaType) area->m_typeChanged = false;
        }
    }
    deleteAreas(nodeAreas);

    // 4. New ranges of areas on the node; their indexes come from the node's range list. The node adds
    // a range again when its add comes twice: an add goes out once, and one whose answer was lost is
    // judged by the node's ranges (at once, or before it is sent again).
    std::optional<COvraFenkCSError> lostNote;
    for (auto* area : m_areas) {
        if (!area->m_onNode || area->m_areaIndex == 0xFFFF) continue;
        bool sent = false;
        for (auto* range : area->m_ranges) {
            if (range->m_onNode) continue;
            const auto held = [&] { return RangeHeld(link, *area, *range); };
            bool onNodeAlready = false;
            if (range->m_mayBeOnNode) {
                const std::optional<bool> there = held();
                if (!there) {
                    outcome.note(QEL_E_CFG_COMMAND_FAILED);
                    continue;
                }
                range->m_mayBeOnNode = false;
                onNodeAlready = *there;
            }
            long r = onNodeAlready ? static_cast<long>(ovra::kDone)
                                   : sendOnceJudged(
                                         [&] {
                                             return sendCarried(link, unit, kAddCarrier,
                                                                range->GetAddCommand(area->m_areaIndex));
                                         },
                                         held, &m_error);
            if (mayHaveBeenDone(r)) {
                range->m_mayBeOnNode = true;
                lostNote = m_error;
            }
            if (commandFailed(r)) {
                outcome.note(r);
                continue;
            }
            range->m_onNode = true;
            range->m_parentAreaIndex = area->m_areaIndex;
            range->m_rangeIndex = 0xFFFF;
            sent = true;
        }
        if (!sent) continue;
        std::vector<OSPFRangeItem*> nodeRanges;
        const long r = readRanges(link, area->m_areaIndex, nodeRanges);
        outcome.note(r);
        for (auto* range : area->m_ranges) {
            if (range->m_rangeIndex != 0xFFFF) continue;
            for (const auto* n : nodeRanges)
                if (n->m_address == range->m_address && n->m_mask == range->m_mask)
                    range->m_rangeIndex = n->m_rangeIndex;
        }
        for (auto* n : nodeRanges) delete n;
    }

    // 5. Type changes; a sent one is done.
    for (auto* area : m_areas) {
        if (!area->m_typeChanged || !area->m_onNode) continue;
        long r = sendCarried(link, unit, kTypeCarrier, area->GetSetTypeCommand());
        if (commandFailed(r)) {
            outcome.note(r);
            // Unanswered, the node may have taken the type: changing it back must still be sent.
            if (!notCarriedOut(r)) area->m_nodeType.reset();
        } else {
            area->m_typeChanged = false;
            area->m_nodeType = area->m_areaType;
        }
    }
    // What is known of a range whose answer was lost outlives the reads after it.
    if (lostNote) m_error = *lostNote;
    return outcome.result;
}
