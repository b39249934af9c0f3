/*
 * Shows the rows of table items (routes, neighbour states, virtual links, VLANs, NTP servers, trap
 * destinations, OSPF areas, priority remapping) as lines of text, and hands the user's row edits
 * back to the item. Fill casts m_pCfgObject to the expected item type and answers false when there
 * is none or it is of another type. A line carries a key, and the editable lists use it to find
 * the selected row in the item again. Adding a row asks the item first; once it accepts, the view
 * marks the rows edited and then appends a line or refills the list.
 */
#include "ui/CfgCtrlTables.h"

#include <algorithm>
#include <exception>

#include "CfgItems/CfgParse.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {

std::string num(long long v) {
    return std::to_string(v);
}

std::string ip(std::uint32_t a) {
    return DWORDToIPText(a);
}

// Strips spaces only, so tabs and line ends stay. Text made of spaces alone gives an empty string:
// b runs up to e and the second loop has nothing left to do.
std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

// Up to the first zero byte.
std::string cText(const std::string& s) {
    // Without a zero byte find gives npos, and substr then returns the whole text.
    return s.substr(0, s.find('\0'));
}

}  // namespace

// ---- dynamic routes

std::string CfgCtrlDynamicRoutingTable::InterfaceName(int number) {
    switch (number) {
        case 9:
            return "lo0";
        case 10:
            return "eth0";
        case 11:
            return "ppp0";
        case 12:
            return "ppp1";
        case 13:
            return "ppp2";
        default:
            return num(number);
    }
}

std::vector<CCfgCtrlList::Column> CfgCtrlDynamicRoutingTable::Columns(int w) const {
    // Five columns of about a third each add up to more than the list: 304 pixels give 100, 100,
    // 99, 99 and 99. The columns marked true are the ones meant to follow their content, as this
    // view answers true to AutoSizes.
    const int third = (w - 4) / 3;
    return {{"Destination", third, true},
            {"Net mask", third, true},
            {"Next hop", third - 1, true},
            {"Metric", third - 1, true},
            {"Interface SB", third - 1, false}};
}

// Each line gets key 0, because this read-only view has no method that looks a row up again.
bool CfgCtrlDynamicRoutingTable::Fill() {
    auto* item = dynamic_cast<CCfgDynamicRoutingTable*>(m_pCfgObject);
    if (!item) return false;
    for (const auto& r : item->getAll())
        AppendRow(
            {ip(r.destination), ip(r.mask), ip(r.nextHop), num(r.metric), InterfaceName(r.interfaceNumber)},
            0);
    return true;
}

// ---- neighbour states

std::vector<CCfgCtrlList::Column> CfgCtrlNeighbourStateTable::Columns(int w) const {
    // Four columns of about half the width each: 304 pixels give 150, 150, 149 and 149, so
    // together they are wider than the list.
    const int half = (w - 4) / 2;
    return {{"Index", half, false},
            {"Router ID", half, true},
            {"Address", half - 1, true},
            {"State", half - 1, false}};
}

bool CfgCtrlNeighbourStateTable::Fill() {
    auto* item = dynamic_cast<CfgNeighbourStateTable*>(m_pCfgObject);
    if (!item) return false;
    for (const auto& r : item->GetAll())
        AppendRow(
            {num(r.index), ip(r.routerId), ip(r.address), CfgNeighbourStateTable::StateToString(r.state)},
            r.index);
    return true;
}

// ---- static routes

std::string CfgCtrlRoutingTable::ConvertIPtoPPP(const std::string& text) {
    // The last number of these addresses is the interface number that CfgCtrlDynamicRoutingTable
    // shows as ppp0 to ppp2 (11 to 13). Here it stands in the next hop column in place of a
    // gateway address.
    if (text == "0.0.0.11") return "PPP0";
    if (text == "0.0.0.12") return "PPP1";
    if (text == "0.0.0.13") return "PPP2";
    return text;
}

// Must stay the exact reverse of ConvertIPtoPPP, or a route shown as PPP1 would go back to the
// item as something else. The match is case-sensitive: "ppp1" is passed on unchanged.
std::string CfgCtrlRoutingTable::ConvertPPPtoIP(const std::string& text) {
    if (text == "PPP0") return "0.0.0.11";
    if (text == "PPP1") return "0.0.0.12";
    if (text == "PPP2") return "0.0.0.13";
    return text;
}

std::vector<CCfgCtrlList::Column> CfgCtrlRoutingTable::Columns(int w) const {
    // The three widths stay just inside the list: 304 pixels give 100, 100 and 99, together 299.
    const int third = (w - 4) / 3;
    return {{"Destination", third, false}, {"Net mask", third, false}, {"Next hop", third - 1, false}};
}

// The key is the item's own row index, which getSelected and removeSelected pass back to get and
// del.
bool CfgCtrlRoutingTable::Fill() {
    CCfgRoutingTable* item = Item();
    if (!item) return false;
    for (const auto& r : item->getAll())
        AppendRow({ip(r.destination), ip(r.mask), ConvertIPtoPPP(ip(r.nextHop))}, r.index);
    return true;
}

int CfgCtrlRoutingTable::newRoute(const std::string& destination, const std::string& mask,
                                  const std::string& nextHop) {
    CCfgRoutingTable* item = Item();
    if (!item) return -1;
    const int index = item->add(destination, mask, ConvertPPPtoIP(nextHop));
    if (index == -1) return -1;
    // RowEditsMark is true for this list, so storing adds no mark of its own; without this call
    // the new route would not count as an edit. A refused row has already returned and leaves both
    // mark and list alone.
    MarkRowsEdited();
    // Shows the caller's texts as they were passed in; the next fill replaces them with texts made
    // from the item's values.
    AppendRow({destination, mask, nextHop}, static_cast<std::uint64_t>(index));
    return index;
}

ipFenkRouteEntry CfgCtrlRoutingTable::getSelected() const {
    const int row = FirstSelected();
    if (row < 0 || !Item()) return ipFenkRouteEntry{};
    return Item()->get(static_cast<int>(GetItemData(row)));
}

// The item's answer to del decides whether the line goes, so a refused row stays in the list. With
// rows 1 and 2 selected, deleting row 1 moves the other one up to position 1, which is why the
// walk in RemoveSelectedRows does not step on after a deletion.
void CfgCtrlRoutingTable::removeSelected() {
    if (CCfgRoutingTable* item = Item())
        RemoveSelectedRows([item](std::uint64_t key) { return item->del(static_cast<int>(key)); });
}

// ---- virtual links

std::vector<CCfgCtrlList::Column> CfgCtrlVirtualLinkTable::Columns(int w) const {
    const int half = (w - 4) / 2;
    return {{"Destination", half, false}, {"Area", half - 1, false}};
}

bool CfgCtrlVirtualLinkTable::Fill() {
    CfgVirtualLinkTable* item = Item();
    if (!item) return false;
    for (const auto& r : item->getAll()) AppendRow({ip(r.destination), ip(r.area)}, r.index);
    return true;
}

// Takes the addresses as numbers and formats them with the same function as Fill, so the appended
// line reads the same after a reload.
int CfgCtrlVirtualLinkTable::add(std::uint32_t destination, std::uint32_t area) {
    CfgVirtualLinkTable* item = Item();
    if (!item) return -1;
    const int index = item->add(destination, area);
    if (index == -1) return -1;
    MarkRowsEdited();
    AppendRow({ip(destination), ip(area)}, static_cast<std::uint64_t>(index));
    return index;
}

VirtualLinkEntry CfgCtrlVirtualLinkTable::getSelected() const {
    const int row = FirstSelected();
    if (row < 0 || !Item()) return VirtualLinkEntry{};
    return Item()->get(static_cast<int>(GetItemData(row)));
}

// The key is the index that the item gave the link in add or in getAll; lines whose removal the
// item refuses remain.
void CfgCtrlVirtualLinkTable::removeSelected() {
    if (CfgVirtualLinkTable* item = Item())
        RemoveSelectedRows([item](std::uint64_t key) { return item->del(static_cast<int>(key)); });
}

// ---- VLANs

std::string CfgCtrlVLANTable::ModeName(std::uint8_t mode) {
    // The check keeps larger values out of the array lookup: mode 3 takes the last name used here,
    // mode 4 is shown as "4".
    return mode < 4 ? VLANTagModeNames[mode] : num(mode);
}

std::vector<CCfgCtrlList::Column> CfgCtrlVLANTable::Columns(int w) const {
    // One fifth for the ID and a pixel less for each port: 304 pixels give 60 and four times 59,
    // together 296.
    const int fifth = (w - 4) / 5;
    return {{"VLAN ID", fifth, false},
            {"Ethernet 1", fifth - 1, false},
            {"Ethernet 2", fifth - 1, false},
            {"SIO 1", fifth - 1, false},
            {"SIO 2", fifth - 1, false}};
}

// The order has to match Columns, as texts are placed by position: tv1 and tv2 land under "SIO 1"
// and "SIO 2".
std::vector<std::string> CfgCtrlVLANTable::Texts(const ipFenkVLANEntry& r) const {
    return {num(r.vlanId), ModeName(r.eth1), ModeName(r.eth2), ModeName(r.tv1), ModeName(r.tv2)};
}

bool CfgCtrlVLANTable::Fill() {
    CfgVLANTable* item = Item();
    if (!item) return false;
    for (const auto& r : item->getAll()) AppendRow(Texts(r), r.index);
    return true;
}

int CfgCtrlVLANTable::add(ipFenkVLANEntry row) {
    CfgVLANTable* item = Item();
    if (!item) return -1;
    const int index = item->add(row);
    if (index == -1) return -1;
    MarkRowsEdited();
    // Only the local copy gets the index. The search after the refill needs it to recognise the
    // row by its key.
    row.index = static_cast<std::uint16_t>(index);
    // A row that replaced one of the same index leaves the list with the old one until the next
    // load; showing the item's rows again keeps them in step.
    Refill();
    // The refill may have put the row anywhere, so its position is looked up by key and not taken
    // to be the last one.
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItemData(i) == static_cast<std::uint64_t>(row.index)) return i;
    // Reached when the refilled list shows no line with this key. The item has accepted the row by
    // then and the edit mark stays, so -1 here does not mean a refusal.
    return -1;
}

const ipFenkVLANEntry* CfgCtrlVLANTable::getSelected() const {
    const int row = FirstSelected();
    if (row < 0 || !Item()) return nullptr;
    return Item()->get(static_cast<int>(GetItemData(row)));
}

void CfgCtrlVLANTable::removeSelected() {
    if (CfgVLANTable* item = Item())
        RemoveSelectedRows([item](std::uint64_t key) { return item->del(static_cast<int>(key)); });
}

// ---- NTP servers

std::string CCfgCtrlNTPTable::PreferredText(const std::string& printed) {
    // Anything but exactly "1", an empty text included, reads as not preferred.
    return printed == "1" ? "preferred" : "not preferred";
}

namespace {
// A status no word stands for is shown as the node's number, never as "active".
std::string NodesOwnStatusText(const std::string& printed) {
    // An empty status stays empty, so the suffix never stands alone; "3" becomes "3 (the node's
    // setting)".
    return printed.empty() ? printed : printed + " (the node's setting)";
}
}  // namespace

std::string CCfgCtrlNTPTable::StatusText(const std::string& printed) {
    if (printed == "1") return "active";
    if (printed == "2") return "not in service";
    if (printed == "6") return "destroyed";
    return NodesOwnStatusText(printed);
}

std::vector<CCfgCtrlList::Column> CCfgCtrlNTPTable::Columns(int w) const {
    // The status column takes what the fixed 40, 80 and 105 leave, less 5 pixels: at 400 wide it
    // gets 170, and the sum is 395.
    return {
        {"Index", 40, false}, {"Preferred", 80, false}, {"Address", 105, false}, {"Status", w - 230, false}};
}

// The key is the row's id, not the index the user sees, which modifySelected can change. Going
// through 32 bits unsigned keeps a negative id from filling the upper half of the key: -2 is
// stored as 4294967294, and the cast to int gives -2 again.
bool CCfgCtrlNTPTable::Fill() {
    CCfgNTPTable* item = Item();
    if (!item) return false;
    for (const auto& r : item->getAll())
        AppendRow(
            {num(r.index()), PreferredText(num(r.preferred())), ip(r.address()), StatusText(num(r.status()))},
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.id)));
    return true;
}

int CCfgCtrlNTPTable::newServer(const std::string& index, const std::string& preferred,
                                const std::string& address, const std::string& status, int slot) {
    CCfgNTPTable* item = Item();
    if (!item) return -1;
    // The number is used up even when the item then refuses the row: if the first call fails with
    // slot 100, the next one tries 101.
    if (slot == 0) slot = m_nextSlot++;
    // Two numbers are in play: the id returned here becomes the line's key, while the caller gets
    // the slot back.
    const int id = item->add(index, preferred, address, status, slot);
    if (id == -1) return -1;
    MarkRowsEdited();
    AppendRow({index, PreferredText(preferred), address, StatusText(status)},
              static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)));
    return slot;
}

bool CCfgCtrlNTPTable::modifySelected(const std::string& index, const std::string& preferred,
                                      const std::string& address, const std::string& status) {
    CCfgNTPTable* item = Item();
    const int row = FirstSelected();
    if (!item || row < 0) return false;
    // The item decides before anything on screen changes; a refusal leaves the line and the edit
    // mark as they were.
    if (!item->modify(static_cast<int>(GetItemData(row)), index, preferred, address, status)) return false;
    MarkRowsEdited();
    // The loop below uses the position in this vector as the column number, so the order must
    // follow Columns.
    const std::vector<std::string> texts{index, PreferredText(preferred), address, StatusText(status)};
    // RowItem turns the row number into the list line, which differ by one while the not-read line
    // stands on top. The line is rewritten in place, so its key and selection remain.
    if (QTreeWidgetItem* line = RowItem(row)) {
        for (std::size_t c = 0; c < texts.size(); ++c) line->setText(static_cast<int>(c), fw::toQ(texts[c]));
        FitColumns(*line);
    }
    return true;
}

FenkNtpServerEntry CCfgCtrlNTPTable::getSelected() const {
    const int row = FirstSelected();
    if (row < 0 || !Item()) return FenkNtpServerEntry{};
    return Item()->get(static_cast<int>(GetItemData(row)));
}

void CCfgCtrlNTPTable::removeSelected() {
    if (CCfgNTPTable* item = Item())
        RemoveSelectedRows([item](std::uint64_t key) { return item->del(static_cast<int>(key)); });
}

// Same walk as removeSelected, but through the item's destroy; a line leaves the list as soon as
// destroy accepts its row.
void CCfgCtrlNTPTable::destroySelected() {
    if (CCfgNTPTable* item = Item())
        RemoveSelectedRows([item](std::uint64_t key) { return item->destroy(static_cast<int>(key)); });
}

// Read from the item and not from the lines, so it does not depend on what the list shows. Without
// an item the result is empty, which looks the same as no index in use.
std::vector<int> CCfgCtrlNTPTable::getReservedIndexes() const {
    std::vector<int> out;
    if (CCfgNTPTable* item = Item())
        for (const auto& r : item->getAll()) out.push_back(r.index());
    return out;
}

// ---- trap destinations

std::string CCfgCtrlFaultTrap::StatusText(const std::string& printed) {
    // Unlike the NTP table this one has no word for "6", which therefore comes out as "6 (the
    // node's setting)".
    if (printed == "1") return "active";
    if (printed == "2") return "not in service";
    return NodesOwnStatusText(printed);
}

std::string CCfgCtrlFaultTrap::CommunityText(const std::string& community) {
    // The text is cut at the first zero byte before trimming, so a buffer of spaces and zeros
    // counts as no community. The mask has a fixed length and does not give away how long the
    // community is.
    return trimmed(cText(community)).empty() ? std::string() : std::string("********");
}

std::vector<CCfgCtrlList::Column> CCfgCtrlFaultTrap::Columns(int w) const {
    // The fixed columns take 197 pixels, and community and owner share the rest: at 397 wide they
    // get 100 and 95, and the sum is 392.
    return {{"Id", 21, false},   {"Community", (w - 197) / 2, false}, {"Address", 92, false},
            {"Port", 42, false}, {"Owner", (w - 197) / 2 - 5, false}, {"Status", 42, false}};
}

// Owner and community may carry zero bytes and padding, so both are cut and trimmed before use.
// The key is the trap's index.
bool CCfgCtrlFaultTrap::Fill() {
    CCfgFaultTraps* item = Item();
    if (!item) return false;
    for (const auto& r : item->getAll())
        AppendRow({num(r.index()), CommunityText(r.community()), ip(r.address()), num(r.port()),
                   trimmed(cText(r.owner())), StatusText(num(r.status()))},
                  static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.index())));
    return true;
}

int CCfgCtrlFaultTrap::newTrap(const std::string& index, const std::string& community,
                               const std::string& address, const std::string& port, const std::string& owner,
                               const std::string& status) {
    CCfgFaultTraps* item = Item();
    if (!item) return -1;
    const int got = item->add(index, community, "1", address, port, owner, status);
    if (got == -1) return -1;
    MarkRowsEdited();
    // The index shown is the one the item answered, not the text passed in, so the line and its
    // key agree. The community reaches the list only as the mask.
    AppendRow({num(got), CommunityText(community), address, port, owner, StatusText(status)},
              static_cast<std::uint64_t>(static_cast<std::uint32_t>(got)));
    return got;
}

fmFenkTrapDestEntry CCfgCtrlFaultTrap::getSelected() const {
    const int row = FirstSelected();
    if (row < 0 || !Item()) return fmFenkTrapDestEntry{};
    return Item()->get(static_cast<int>(GetItemData(row)));
}

void CCfgCtrlFaultTrap::removeSelected() {
    if (CCfgFaultTraps* item = Item())
        RemoveSelectedRows([item](std::uint64_t key) { return item->del(static_cast<int>(key)); });
}

std::vector<int> CCfgCtrlFaultTrap::getReservedIndexes() const {
    std::vector<int> out;
    if (CCfgFaultTraps* item = Item())
        for (const auto& r : item->getAll()) out.push_back(r.index());
    return out;
}

// ---- OSPF areas and ranges

std::vector<CCfgCtrlList::Column> CfgCtrlOSPFArea::Columns(int w) const {
    // Two columns of a sixth and four a pixel narrower: 304 pixels give 50, 50 and four times 49.
    const int sixth = (w - 4) / 6;
    return {{"Name", sixth, true},        {"Id", sixth, true},       {"Type", sixth - 1, true},
            {"Address", sixth - 1, true}, {"Mask", sixth - 1, true}, {"Advertise", sixth - 1, false}};
}

// Walks the item afresh on each call: an area first, then its ranges. Fill and Get both rely on
// this one order, because the ordinal of equal rows depends on it.
std::vector<std::pair<OSPFItem*, CfgCtrlOSPFArea::RowKey>> CfgCtrlOSPFArea::KeyedRows() const {
    std::vector<std::pair<OSPFItem*, RowKey>> out;
    CCfgOSPFArea* item = Item();
    if (!item) return out;
    auto add = [&out](OSPFItem* row, RowKey key) {
        // Earlier equal rows stand in rising ordinal order, so one pass is enough: a third equal
        // row starts at 0, meets 0 and becomes 1, meets 1 and becomes 2.
        for (const auto& earlier : out)
            if (earlier.second == key) ++key.ordinal;
        out.emplace_back(row, key);
    };
    for (OSPFAreaItem* area : item->GetAll()) {
        // The first field keeps an area apart from a range of that area whose index, address and
        // mask are all zero.
        add(area, RowKey{false, area->m_areaId, 0, 0, 0, 0});
        for (OSPFRangeItem* r : area->m_ranges)
            add(r, RowKey{true, area->m_areaId, r->m_rangeIndex, r->m_address, r->m_mask, 0});
    }
    return out;
}

bool CfgCtrlOSPFArea::Fill() {
    if (!Item()) return false;
    // Keys and lines are rebuilt together; a key left from the last fill would shift the index
    // that each line stores.
    m_rowKeys.clear();
    try {
        for (const auto& [r, key] : KeyedRows()) {
            // The line must be appended before its key is pushed: the size at this moment is the
            // index the key will get, 0 for the first row.
            AppendRow({r->GetName(), r->GetId(), r->GetType(), r->GetAddress(), r->GetMask(), r->GetAdvertise()},
                      m_rowKeys.size());
            m_rowKeys.push_back(key);
        }
    } catch (const std::exception&) {
        // Half a table would pass for the whole one.
        DeleteAllItems();
        // An empty list goes with an empty key vector, so a leftover line number can find nothing
        // in Get.
        m_rowKeys.clear();
        return false;
    }
    return true;
}

bool CfgCtrlOSPFArea::Update() {
    return Refill();
}

// Compares pointers, not contents: a separate range object with the same address and mask is not a
// table range.
bool CfgCtrlOSPFArea::IsTableRange(const OSPFRangeItem* range) const {
    CCfgOSPFArea* item = Item();
    if (!item) return false;
    for (const OSPFAreaItem* a : item->GetAll())
        if (std::find(a->m_ranges.begin(), a->m_ranges.end(), range) != a->m_ranges.end()) return true;
    // Rows waiting for removal are no longer found under an area but still belong to the item, so
    // they count as well.
    for (const OSPFItem* r : item->pendingRemovals())
        if (r == range) return true;
    return false;
}

OSPFAreaItem* CfgCtrlOSPFArea::CopyArea(const OSPFAreaItem& area) {
    auto* copy = new OSPFAreaItem(area);
    // The copied area at first holds the same range pointers as the original. The loop variable is
    // a reference so that each new pointer replaces the old one in the copy; the caller owns the
    // area and these ranges.
    for (auto*& r : copy->m_ranges) r = new OSPFRangeItem(*r);
    return copy;
}

bool CfgCtrlOSPFArea::AddArea(OSPFAreaItem* area) {
    CCfgOSPFArea* item = Item();
    if (!item || !area) return false;
    try {
        // A plain copy of a table area shares the table's ranges; the table would own them twice.
        for (auto*& r : area->m_ranges)
            if (IsTableRange(r)) r = new OSPFRangeItem(*r);
        // The ranges were replaced before this call, so after a refusal the caller's area keeps
        // the copies.
        if (!item->AddArea(area)) return false;
    } catch (const std::exception&) {
        return false;
    }
    MarkRowsEdited();
    Refill();
    // True means that the item owns the area now, even if the refill could not show the rows; a
    // caller must not delete it because of an empty list.
    return true;
}

bool CfgCtrlOSPFArea::AddRange(OSPFRangeItem* range) {
    CCfgOSPFArea* item = Item();
    if (!item || !range) return false;
    try {
        // An exception counts as a refusal, and the caller keeps the range. Unlike AddArea nothing
        // is copied here: the item gets the very object passed in.
        if (!item->AddRange(range)) return false;
    } catch (const std::exception&) {
        return false;
    }
    MarkRowsEdited();
    Refill();
    return true;
}

bool CfgCtrlOSPFArea::SetAreaType(std::uint32_t areaId, ospf_area_type type) {
    CCfgOSPFArea* item = Item();
    if (!item) return false;
    bool found = false;
    {
        // The inner block ends this edit before Refill reads the item again.
        const CfgItemEdit edit(item);
        for (OSPFAreaItem* area : item->GetAll()) {
            if (area->m_areaId != areaId) continue;
            found = true;
            // Choosing the type the area already has is no edit: nothing is marked, yet the method
            // still answers true because the area exists.
            if (area->m_areaType == type) break;
            area->SetType(type);
            MarkRowsEdited();
            break;
        }
    }
    Refill();
    return found;
}

OSPFItem* CfgCtrlOSPFArea::Get() const {
    const int row = FirstSelected();
    if (!Item() || row < 0) return nullptr;
    // The line stores a position in m_rowKeys, not a pointer, so a row object freed by a new read
    // is never touched. If the second of two equal ranges was selected and only one is left,
    // ordinal 1 matches nothing and the answer is null.
    const std::uint64_t data = GetItemData(row);
    if (data >= m_rowKeys.size()) return nullptr;
    // The item may have been read again since the list was filled: hand out the row that is
    // still the selected one, or none.
    for (const auto& [r, key] : KeyedRows())
        if (key == m_rowKeys[data]) return r;
    return nullptr;
}

// Removes only the topmost selected row, unlike the lists that use RemoveSelectedRows. Get
// supplies the item's current object for it, so the pointer is fresh when Remove receives it.
void CfgCtrlOSPFArea::Remove() {
    CCfgOSPFArea* item = Item();
    OSPFItem* selected = Get();
    if (!item || !selected) return;
    try {
        // A plain refusal changes nothing and ends here. An exception instead goes on to the mark
        // and the refill, so that the list shows what the table still holds.
        if (!item->Remove(selected)) return;
    } catch (const std::exception&) {
        // The table may have lost the row in part.
    }
    MarkRowsEdited();
    Refill();
}

// ---- priority remapping

std::vector<CCfgCtrlList::Column> CfgCtrlRemappingTable::Columns(int w) const {
    const int half = (w - 4) / 2;
    return {{"P-bit in", half, false}, {"Queue number", half - 1, false}};
}

bool CfgCtrlRemappingTable::Fill() {
    CfgRemappingTable* item = Item();
    // Reset before the item is checked, so a list without an item does not keep claiming that it
    // shows a not-read value.
    m_bNotReadShown = false;
    if (!item) return false;
    // Not read: the built-in queues are no value of the node's, the rows say so.
    m_bNotReadShown = item->IsNotRead();
    const std::vector<std::uint8_t> queues = item->GetValueAsArray();
    // Highest priority first. The counter is signed because the loop ends by going below 0. If the
    // item gives only four queues, priorities 7 to 4 get an empty cell and 3 to 0 show theirs.
    for (int priority = 7; priority >= 0; --priority) {
        const auto p = static_cast<std::size_t>(priority);
        AppendRow({num(priority), m_bNotReadShown     ? std::string(kCfgCtrlNotReadText)
                                  : p < queues.size() ? num(queues[p])
                                                      : std::string()},
                  static_cast<std::uint64_t>(priority));
    }
    return true;
}

// Without an item there is nothing to report and the answer is true, so callers have to check for
// the item themselves.
bool CfgCtrlRemappingTable::CheckRead(QWidget* parent) {
    CfgRemappingTable* item = Item();
    if (!item || !item->IsNotRead()) return true;
    fw::interaction().message(CfgRemappingTable::kNotReadText, fw::kOk | fw::kIconError, 0, parent);
    return false;
}

bool CfgCtrlRemappingTable::SaveCtrlData() {
    // A queue chosen is marked by the table itself; storing the rows as they are is no edit, and
    // the node takes the remapping only whole.
    return true;
}

CoSValue CfgCtrlRemappingTable::getSelected() const {
    const int row = FirstSelected();
    // With nothing selected the item answers for priority -1 itself; the fixed value is used only
    // when there is no item.
    if (row < 0 || !Item()) return Item() ? Item()->GetSelected(-1) : CoSValue{-1, 0};
    return Item()->GetSelected(static_cast<int>(GetItemData(row)));
}

bool CfgCtrlRemappingTable::setValue(const CoSValue& value) {
    CfgRemappingTable* item = Item();
    // The null check comes first, because CheckRead answers true without an item.
    if (!item || !CheckRead(GetWindow())) return false;
    bool set = false;
    {
        const CfgItemEdit edit(item);
        set = item->SetEntry(value);
    }
    // Runs once the edit has ended and also after a refused value, so the lines again show what
    // the item holds.
    Refill();
    return set;
}
