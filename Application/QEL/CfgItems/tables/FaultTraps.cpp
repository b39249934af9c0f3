#include "CfgItems/tables/FaultTraps.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "CfgItems/CfgTemplate.h"
#include "CfgItems/tables/TableLink.h"
#include "CfgItems/tables/TableText.h"

using namespace cfgtables;

namespace {
constexpr unsigned kGetTrap = 20432, kAddTrap = 20433, kRemoveTrap = 20434, kTrapIndexList = 20435;

bool hasLineBreak(const std::string& s) {
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

constexpr char kStatusField[] = " STATUS:";

// Where the row's closing brace stands when its status field starts at `status`, or npos: the status
// number, the brace, then the text's end or the next row.
std::size_t rowEndAfterStatus(const std::string& text, std::size_t status) {
    std::size_t k = status + sizeof kStatusField - 1;
    if (k < text.size() && text[k] == '-') ++k;
    const std::size_t digits = k;
    while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
    if (k == digits || k >= text.size() || text[k] != '}') return std::string::npos;
    const std::size_t next = text.find_first_not_of(' ', k + 1);
    return next == std::string::npos || text[next] == '{' ? k : std::string::npos;
}

// The texts inside each row's braces. An owner may hold braces and " STATUS:" of its own, so a row
// ends at the brace after its status number, not at the first brace.
std::vector<std::string> splitTrapRows(const std::string& text) {
    std::vector<std::string> rows;
    for (std::size_t open = text.find('{'); open != std::string::npos;) {
        std::size_t close = std::string::npos;
        for (std::size_t s = text.find(kStatusField, open); s != std::string::npos && close == std::string::npos;
             s = text.find(kStatusField, s + 1))
            close = rowEndAfterStatus(text, s);
        if (close == std::string::npos) close = text.find('}', open + 1);
        if (close == std::string::npos) break;
        rows.push_back(text.substr(open + 1, close - open - 1));
        open = text.find('{', close + 1);
    }
    return rows;
}
}  // namespace

CCfgFaultTraps::CCfgFaultTraps(unsigned int definitionId, CCfgParent* parent)
    : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

int CCfgFaultTraps::add(const std::string& index, const std::string& community, const std::string& protocol,
                        const std::string& address, const std::string& port, const std::string& owner,
                        const std::string& status) {
    return addRow(index, community, protocol, address, port, owner, status, true);
}

int CCfgFaultTraps::addRow(const std::string& indexText, const std::string& community,
                           const std::string& protocol, const std::string& address, const std::string& port,
                           const std::string& owner, const std::string& status, bool fromUser) {
    // A user's row needs a community and an owner; a file's row has no community and keeps the
    // node's owner, an empty one included.
    if ((fromUser && (community.empty() || owner.empty())) || protocol.empty() || address.empty() ||
        port.empty())
        return -1;
    if (hasLineBreak(community) || hasLineBreak(owner)) return -1;
    const int index = indexText.empty() ? getNewIndex() : atoiText(indexText);
    fmFenkTrapDestEntry r;
    r.setIndex(index);
    r.setProtocol(atoiText(protocol));
    r.setStatus(atoiText(status));
    r.setPort(static_cast<std::uint16_t>(atoiText(port)));
    r.setAddress(cfgtables::IPTextToDWORD(address));
    r.setCommunity(community);
    r.setOwner(owner);
    // The user entering a removed node row again as it was is no change: the row is not sent.
    if (fromUser && m_rows.putBack([&](const fmFenkTrapDestEntry& removed) {
            return removed.rowText(true) == r.rowText(true) && !m_rows.find([&](const fmFenkTrapDestEntry& e) {
                return e.index() == removed.index();
            });
        }))
        return index;
    m_rows.added.push_back(r);
    return index;
}

int CCfgFaultTraps::getNewIndex() const {
    for (int k = 1;; ++k) {
        if (!m_rows.find([&](const fmFenkTrapDestEntry& r) { return r.index() == k; })) return k;
    }
}

fmFenkTrapDestEntry CCfgFaultTraps::get(int index) const {
    const auto* r = m_rows.find([&](const fmFenkTrapDestEntry& e) { return e.index() == index; });
    return r ? *r : fmFenkTrapDestEntry{};
}

bool CCfgFaultTraps::del(int index) {
    return m_rows.remove([&](const fmFenkTrapDestEntry& r) { return r.index() == index; });
}

std::string& CCfgFaultTraps::GetValueAsString(std::string& out) {
    std::vector<std::string> rows;
    for (const auto* list : {&m_rows.added, &m_rows.node})
        for (const auto& r : *list) rows.push_back(r.rowText(false));
    out = joinBraced(rows);
    return out;
}

void CCfgFaultTraps::chopString(const std::string& row, std::string out[7]) {
    for (int i = 0; i < 7; ++i) out[i].clear();
    const std::string s = trim(row);
    if (s.empty()) return;
    // The owner runs to the last status field: it may hold blanks, colons and braces.
    const std::size_t status = s.rfind(kStatusField);
    FieldCutter f(s.substr(0, status));
    out[0] = f.toBlank();
    out[1] = f.toMarker(" PROTOCOL:");
    out[2] = f.toBlank();
    out[3] = f.toBlank();
    out[4] = f.toBlank();
    out[5] = f.toEnd();
    if (status != std::string::npos) out[6] = trim(s.substr(status + sizeof kStatusField - 1));
}

int CCfgFaultTraps::SetValueFromString(const std::string& text) {
    NoteRowsGiven();
    m_rows.added.clear();
    if (text.empty()) return 0;
    for (const auto& row : splitTrapRows(text)) {
        std::string f[7];
        chopString(row, f);
        // Files carry no community: an empty one keeps the node's (see the write). An empty owner
        // is the node's own, kept as it is.
        addRow(f[0], f[1], f[2], f[3], f[4], f[5], f[6], false);
    }
    return 1;
}

void CCfgFaultTraps::Save() {
    CCfgObject::Save();
    m_rows.save();
}

void CCfgFaultTraps::Restore() {
    if (!IsSaved()) return;
    m_rows.restore();
    CCfgObject::Restore();
}

long CCfgFaultTraps::getIndexes(COvraCore* link, std::vector<std::int32_t>& indexes) {
    return readIndexList(link, kTrapIndexList, m_error, indexes);
}

long CCfgFaultTraps::ReadOnceFromNode(COvraCore* link, char*, int, unsigned int, unsigned int, unsigned int) {
    const ReadToken token = BeginRead();
    ReadScope scope(*this, &m_error);
    std::vector<std::int32_t> indexes;
    // A refused index list is a failure, not an empty table: the rows stay.
    const long listed = getIndexes(link, indexes);
    if (listed < 0) return scope.end(listed);
    NoteRowsReplaced();
    m_rows.node.clear();
    m_indexMap.clear();
    const std::string tmpl = commandTemplate(kGetTrap, false);
    for (const std::int32_t index : indexes) {
        std::vector<std::uint8_t> answer;
        long r = readText(link, 0, tmpl + std::to_string(index), 1, &m_error, &answer);
        if (commandFailed(r)) return scope.end(r);
        // A row answer is the row itself, terminator included: nothing else is a row.
        if (answer.size() != fmFenkTrapDestEntry::kSize) return scope.end(QEL_E_INVALID_DATA);
        fmFenkTrapDestEntry row;
        std::copy(answer.begin(), answer.end(), row.bytes.begin());
        m_indexMap[row.index()] = index;
        m_rows.node.push_back(row);
        m_error.ClearError();
    }
    MarkReadSince(token);
    return scope.end(0);
}

bool CCfgFaultTraps::sameRow(const fmFenkTrapDestEntry& added, const fmFenkTrapDestEntry& node) const {
    if (added.community().empty()) return added.rowText(false) == node.rowText(false);
    return added.rowText(true) == node.rowText(true);
}

void CCfgFaultTraps::removeDuplicated() {
    std::vector<fmFenkTrapDestEntry> kept;
    for (const auto& a : m_rows.added) {
        bool onNode = false;
        for (const auto& n : m_rows.node) onNode = onNode || sameRow(a, n);
        if (!onNode) kept.push_back(a);
    }
    std::vector<fmFenkTrapDestEntry> out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < kept.size(); ++j)
            later = later || kept[j].rowText(true) == kept[i].rowText(true);
        if (!later) out.push_back(kept[i]);
    }
    m_rows.added = out;
}

void CCfgFaultTraps::ListKeptSecrets(std::vector<std::string>& out, bool) const {
    out.insert(out.end(), m_kept.begin(), m_kept.end());
}

void CCfgFaultTraps::ForgetKeptSecrets() {
    CCfgObject::ForgetKeptSecrets();
    m_kept.clear();
}

long CCfgFaultTraps::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                                       unsigned int p1, unsigned int p2) {
    m_kept.clear();
    const bool withoutCommunity =
        std::any_of(m_rows.added.begin(), m_rows.added.end(),
                    [](const fmFenkTrapDestEntry& r) { return r.community().empty(); });
    // Rows from a node file carry no community: only the node's own rows tell which of them
    // are there already; without them every such row is kept back.
    // A row added on an index of a list not read whole could replace one the user never saw: the
    // list is read first, and a row on an index the node holds is not sent.
    const bool blind = !m_rows.added.empty() && RowsNotRead();
    if (blind) {
        const long read = ReadOnceFromNode(link, buffer, size, unit, p1, p2);
        if (read < 0) return read;
        // Rows the user removed stay out of the list.
        std::erase_if(m_rows.node, [&](const fmFenkTrapDestEntry& n) {
            return std::any_of(m_rows.removed.begin(), m_rows.removed.end(),
                               [&](const fmFenkTrapDestEntry& r) { return r.index() == n.index(); });
        });
    } else if (withoutCommunity && !(m_dwStatus & CFG_STATUS_READ)) {
        ReadOnceFromNode(link, buffer, size, unit, p1, p2);
    }
    removeDuplicated();
    WriteOutcome outcome;
    // A command whose answer was lost may have been carried out, and its repeat is then refused: the
    // node's rows, read after the refusal, tell whether the node holds what the command asked for.
    const auto done = [&](long r, const std::function<bool(const std::vector<fmFenkTrapDestEntry>&)>& holds) {
        if (!refusedAsFunctional(r)) return false;
        CCfgFaultTraps current(GetDefinitionId(), GetParent());
        return current.ReadOnceFromNode(link, buffer, size, unit, p1, p2) >= 0 && holds(current.m_rows.node);
    };
    const std::string removeTmpl = commandTemplate(kRemoveTrap, true);
    std::vector<fmFenkTrapDestEntry> stillRemoved;
    for (const auto& row : m_rows.removed) {
        // Rows this item added were addressed by their own index.
        const auto it = m_indexMap.find(row.index());
        const std::int32_t nodeIndex = it != m_indexMap.end() ? it->second : row.index();
        long r = sendText(link, unit, CfgFormatTemplate(removeTmpl, {nodeIndex}), 0, &m_error);
        if (done(r, [&](const auto& rows) {
                return std::none_of(rows.begin(), rows.end(), [&](const auto& n) { return n.index() == nodeIndex; });
            }))
            r = 0;
        if (commandFailed(r)) {
            outcome.note(r);
            stillRemoved.push_back(row);
        } else if (it != m_indexMap.end()) {
            m_indexMap.erase(it);
        }
    }
    // Indexes the user removed are free for the rows added.
    std::vector<std::int32_t> freed;
    for (const auto& row : m_rows.removed) freed.push_back(row.index());
    m_rows.removed = stillRemoved;

    const std::string addText = CfgFormatTemplate(commandTemplate(kAddTrap, true), {""});
    std::vector<fmFenkTrapDestEntry> stillAdded;
    for (const auto& row : m_rows.added) {
        fmFenkTrapDestEntry sent = row;
        if (sent.community().empty()) {
            // Never added with an empty community; a node row of that index stays as it is.
            const bool indexOnNode =
                std::any_of(m_rows.node.begin(), m_rows.node.end(),
                            [&](const fmFenkTrapDestEntry& n) { return n.index() == row.index(); });
            m_kept.push_back("Trap destination " + std::to_string(row.index()) + " (" +
                             cfgtables::DWORDToIPText(row.address()) + "): " +
                             (indexOnNode ? "the node's row left as it is" : "not added, no community"));
            stillAdded.push_back(row);
            continue;
        }
        const auto held = std::find_if(m_rows.node.begin(), m_rows.node.end(),
                                       [&](const fmFenkTrapDestEntry& n) { return n.index() == row.index(); });
        if (blind && held != m_rows.node.end() &&
            std::find(freed.begin(), freed.end(), row.index()) == freed.end()) {
            m_error.SetError(0, 0, 0,
                             "Trap destination " + std::to_string(row.index()) + ": the node holds " +
                                 cfgtables::DWORDToIPText(held->address()) +
                                 " under that index; not replaced, as the list was not read when the row was added.");
            outcome.note(QEL_E_FAIL);
            stillAdded.push_back(row);
            continue;
        }
        std::vector<std::uint8_t> cmd(addText.begin(), addText.end());
        cmd.insert(cmd.end(), sent.bytes.begin(), sent.bytes.end());
        long r = sendCommand(link, 0, cmd, 1, nullptr);
        if (done(r, [&](const auto& rows) {
                return std::any_of(rows.begin(), rows.end(), [&](const auto& n) { return sameRow(sent, n); });
            }))
            r = 0;
        if (commandFailed(r)) {
            outcome.note(r);
            stillAdded.push_back(row);
        } else {
            m_indexMap[sent.index()] = sent.index();
            m_rows.node.push_back(sent);
        }
    }
    m_rows.added = stillAdded;
    return outcome.result;
}
