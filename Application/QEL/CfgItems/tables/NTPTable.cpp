#include "CfgItems/tables/NTPTable.h"

#include <algorithm>

#include "CfgItems/CfgTemplate.h"
#include "CfgItems/tables/TableLink.h"
#include "CfgItems/tables/TableText.h"
#include "base/Format.h"

using namespace cfgtables;

namespace {
constexpr unsigned kSetServer = 20445, kGetServer = 20446, kServerIndexList = 20447;
// Index, preferred flag, address and status: the bytes a row answer must at least carry.
constexpr std::size_t kRowFields = 17;

bool sameServer(const FenkNtpServerEntry& a, const FenkNtpServerEntry& b) {
    return a.index() == b.index() && a.preferred() == b.preferred() && a.address() == b.address() &&
           a.status() == b.status();
}

// The server as the node held it before the user deleted it.
FenkNtpServerEntry asBeforeDelete(FenkNtpServerEntry row) {
    if (row.statusBeforeDelete) row.setStatus(*row.statusBeforeDelete);
    row.statusBeforeDelete.reset();
    return row;
}
}  // namespace

CCfgNTPTable::CCfgNTPTable(unsigned int definitionId, CCfgParent* parent) : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

bool CCfgNTPTable::makeRow(const std::string& index, const std::string& preferred, const std::string& address,
                           const std::string& status, FenkNtpServerEntry& r) {
    if (index.empty() || preferred.empty() || address.empty() || status.empty()) return false;
    r.setIndex(atoiText(index));
    r.setStatus(atoiText(status));
    r.setPreferred(static_cast<std::uint8_t>(atoiText(preferred)));
    r.setAddress(cfgtables::IPTextToDWORD(address));
    return true;
}

int CCfgNTPTable::add(const std::string& index, const std::string& preferred, const std::string& address,
                      const std::string& status, int slot) {
    FenkNtpServerEntry r;
    if (!makeRow(index, preferred, address, status, r)) return -1;
    r.slot = slot;
    if (const int kept = putBackDeleted(r, 0)) return kept;
    r.id = m_nextId++;
    m_pending.push_back(r);
    return r.id;
}

int CCfgNTPTable::putBackDeleted(const FenkNtpServerEntry& like, int id) {
    const auto deleted = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& r) {
        return r.statusBeforeDelete && (id == 0 || r.id == id) && sameServer(asBeforeDelete(r), like);
    });
    if (deleted == m_pending.end()) return 0;
    // Another server entered on the index meanwhile: the deletion stays, the new row is sent.
    const auto holds = [&](const auto& r) {
        return r.id != deleted->id && r.index() == like.index() &&
               r.status() != FenkNtpServerEntry::kStatusDelete;
    };
    if (std::any_of(m_node.begin(), m_node.end(), holds) ||
        std::any_of(m_pending.begin(), m_pending.end(), holds))
        return 0;
    const FenkNtpServerEntry row = asBeforeDelete(*deleted);
    m_pending.erase(deleted);
    m_node.push_back(row);
    return row.id;
}

FenkNtpServerEntry CCfgNTPTable::get(int id) const {
    for (const auto* list : {&m_node, &m_pending})
        for (const auto& r : *list)
            if (r.id == id) return r;
    return FenkNtpServerEntry{};
}

bool CCfgNTPTable::del(int id) {
    for (auto* list : {&m_pending, &m_node}) {
        const auto it = std::find_if(list->begin(), list->end(), [&](const auto& r) { return r.id == id; });
        if (it != list->end()) {
            list->erase(it);
            std::erase_if(m_replaced, [&](const auto& r) { return r.id == id; });
            return true;
        }
    }
    return false;
}

bool CCfgNTPTable::destroy(int id) {
    const auto replaced =
        std::find_if(m_replaced.begin(), m_replaced.end(), [&](const auto& r) { return r.id == id; });
    auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& r) {
        return r.id == id &&
               (r.status() != FenkNtpServerEntry::kStatusDelete || replaced != m_replaced.end());
    });
    if (it != m_pending.end()) {
        m_pending.erase(it);
        if (replaced == m_replaced.end()) return true;
        // The node still holds the row as it was read: delete that one.
        FenkNtpServerEntry row = *replaced;
        m_replaced.erase(replaced);
        row.statusBeforeDelete = row.status();
        row.setStatus(FenkNtpServerEntry::kStatusDelete);
        m_pending.insert(m_pending.begin(), row);
        return true;
    }
    it = std::find_if(m_node.begin(), m_node.end(), [&](const auto& r) { return r.id == id; });
    if (it == m_node.end()) return false;
    FenkNtpServerEntry row = *it;
    m_node.erase(it);
    row.statusBeforeDelete = row.status();
    row.setStatus(FenkNtpServerEntry::kStatusDelete);
    m_pending.insert(m_pending.begin(), row);
    return true;
}

bool CCfgNTPTable::modify(int id, const std::string& index, const std::string& preferred,
                          const std::string& address, const std::string& status) {
    FenkNtpServerEntry changed;
    if (!makeRow(index, preferred, address, status, changed)) return false;
    changed.id = id;
    for (auto& r : m_pending)
        if (r.id == id) {
            if (putBackDeleted(changed, id)) return true;
            changed.slot = r.slot;
            r = changed;
            putBackIfAsOnNode(id);
            return true;
        }
    const auto it = std::find_if(m_node.begin(), m_node.end(), [&](const auto& r) { return r.id == id; });
    if (it == m_node.end()) return false;
    changed.slot = it->slot;
    m_replaced.push_back(*it);
    m_node.erase(it);
    m_pending.push_back(changed);
    putBackIfAsOnNode(id);
    return true;
}

void CCfgNTPTable::putBackIfAsOnNode(int id) {
    const auto changed = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& r) { return r.id == id; });
    const auto held = std::find_if(m_replaced.begin(), m_replaced.end(), [&](const auto& r) { return r.id == id; });
    if (changed == m_pending.end() || held == m_replaced.end()) return;
    if (!sameServer(*changed, *held)) return;
    m_pending.erase(changed);
    m_node.push_back(*held);
    m_replaced.erase(held);
}

std::vector<FenkNtpServerEntry> CCfgNTPTable::getAll() const {
    std::vector<FenkNtpServerEntry> out = m_node;
    out.insert(out.end(), m_pending.begin(), m_pending.end());
    return out;
}

std::string& CCfgNTPTable::GetValueAsString(std::string& out) {
    std::vector<std::string> rows;
    // A server the user deleted is no row of the configuration: written as a row with status 6 it
    // would delete whatever server another node holds on that index when the file is sent there.
    for (const auto* list : {&m_pending, &m_node})
        for (const auto& r : *list)
            if (!r.statusBeforeDelete) rows.push_back(r.rowText());
    out = joinBraced(rows);
    return out;
}

void CCfgNTPTable::chopString(const std::string& row, std::string out[4]) {
    for (int i = 0; i < 4; ++i) out[i].clear();
    const std::string s = stripRow(row);
    if (s.empty()) return;
    FieldCutter f(s);
    out[0] = f.toBlank();
    out[1] = f.toBlank();
    out[2] = f.toBlank();
    out[3] = f.toEnd();
}

int CCfgNTPTable::SetValueFromString(const std::string& text) {
    NoteRowsGiven();
    m_pending.clear();
    m_replaced.clear();
    if (text.empty()) return 0;
    for (const auto& row : splitBraced(text)) {
        std::string f[4];
        chopString(row, f);
        add(f[0], f[1], f[2], f[3], 0);
    }
    return 1;
}

void CCfgNTPTable::Save() {
    CCfgObject::Save();
    m_savedNode = m_node;
    m_savedPending = m_pending;
    m_savedReplaced = m_replaced;
}

void CCfgNTPTable::Restore() {
    if (!IsSaved()) return;
    m_node = m_savedNode;
    m_pending = m_savedPending;
    m_replaced = m_savedReplaced;
    CCfgObject::Restore();
}

long CCfgNTPTable::getIndexes(COvraCore* link, std::vector<std::int32_t>& indexes) {
    return readIndexList(link, kServerIndexList, m_error, indexes);
}

long CCfgNTPTable::ReadOnceFromNode(COvraCore* link, char*, int, unsigned int, unsigned int, unsigned int) {
    const ReadToken token = BeginRead();
    ReadScope scope(*this, &m_error);
    std::vector<std::int32_t> indexes;
    const long listed = getIndexes(link, indexes);
    if (listed < 0) return scope.end(listed);
    // The node's rows as it lists them now; a pending change then changes the row of its index.
    NoteRowsReplaced();
    m_node.clear();
    m_replaced.clear();
    const std::string tmpl = commandTemplate(kGetServer, false);
    for (const std::int32_t index : indexes) {
        std::vector<std::uint8_t> answer;
        long r = readText(link, 0, tmpl + std::to_string(index), 1, &m_error, &answer);
        if (commandFailed(r)) return scope.end(r);
        // The fields and the terminator must be there; more than a row is no row either.
        if (answer.size() < kRowFields + 1 || answer.size() > FenkNtpServerEntry::kSize)
            return scope.end(QEL_E_INVALID_DATA);
        FenkNtpServerEntry row;
        std::copy(answer.begin(), answer.begin() + kRowFields, row.bytes.begin());
        row.slot = index;
        row.id = m_nextId++;
        m_node.push_back(row);
        m_error.ClearError();
    }
    MarkReadSince(token);
    return scope.end(0);
}

long CCfgNTPTable::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                                     unsigned int p1, unsigned int p2) {
    WriteOutcome outcome;
    // A new server set on an index of a list not read whole could replace one the user never saw:
    // the list is read first, and a new server on an index the node holds is not sent.
    std::vector<std::int32_t> changes;
    if (RowsNotRead() && !m_pending.empty()) {
        for (const auto& r : m_replaced) changes.push_back(r.id);
        for (const auto& r : m_pending)
            if (r.status() == FenkNtpServerEntry::kStatusDelete) changes.push_back(r.id);
        const long read = ReadOnceFromNode(link, buffer, size, unit, p1, p2);
        if (read < 0) return read;
    } else {
        for (const auto& r : m_pending) changes.push_back(r.id);
    }
    const std::string tmpl = commandTemplate(kSetServer, true);
    std::vector<FenkNtpServerEntry> still;
    for (const auto& row : m_pending) {
        const bool change = std::find(changes.begin(), changes.end(), row.id) != changes.end();
        // A server this send deleted no longer holds its index.
        const auto held = std::find_if(m_node.begin(), m_node.end(), [&](const auto& n) {
            return n.index() == row.index() && n.status() != FenkNtpServerEntry::kStatusDelete;
        });
        if (!change && held != m_node.end()) {
            m_error.SetError(0, 0, 0,
                             CString(base::format("NTP server %d: the node holds server %s under that index; not "
                                                  "replaced, as the list was not read when the server was added.",
                                                  row.index(), cfgtables::DWORDToIPText(held->address()).c_str())));
            outcome.note(QEL_E_FAIL);
            still.push_back(row);
            continue;
        }
        long r = sendText(link, unit, CfgFormatTemplate(tmpl, {row.commandText()}), 0, nullptr);
        // A deletion whose answer was lost may be done, and its repeat then refused: the node's list,
        // read after the refusal, tells.
        if (row.status() == FenkNtpServerEntry::kStatusDelete && refusedAsFunctional(r)) {
            std::vector<std::int32_t> listed;
            if (getIndexes(link, listed) >= 0 && std::find(listed.begin(), listed.end(), row.index()) == listed.end())
                r = 0;
        }
        if (commandFailed(r)) {
            outcome.note(r);
            still.push_back(row);
        } else {
            // A deleted server stays listed, with its status, until the next read; the server it
            // replaced on its index is gone.
            std::erase_if(m_node, [&](const auto& n) { return n.index() == row.index(); });
            m_node.push_back(row);
            std::erase_if(m_replaced, [&](const auto& r) { return r.id == row.id; });
            // A server set on the index of a deletion the node refused took the old server's place:
            // that deletion would now delete the new one.
            if (row.status() != FenkNtpServerEntry::kStatusDelete)
                std::erase_if(still, [&](const auto& r) {
                    return r.index() == row.index() && r.status() == FenkNtpServerEntry::kStatusDelete;
                });
        }
    }
    m_pending = still;
    return outcome.result;
}
