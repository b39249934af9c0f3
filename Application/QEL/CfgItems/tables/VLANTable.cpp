#include "CfgItems/tables/VLANTable.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "CfgItems/CfgTemplate.h"
#include "CfgItems/tables/TableLink.h"
#include "CfgItems/tables/TableText.h"

using namespace cfgtables;

namespace {
constexpr unsigned kReadTable = 20640, kAddRow = 20641, kRemoveRow = 20642;

std::mutex g_queryMutex;
std::function<bool()>& fileSendQuery() {
    static std::function<bool()> query;
    return query;
}

bool sendingFile() {
    std::lock_guard<std::mutex> lock(g_queryMutex);
    return fileSendQuery() && fileSendQuery()();
}
}  // namespace

void CfgVLANTable::SetSavingFromFileToNodeQuery(std::function<bool()> query) {
    std::lock_guard<std::mutex> lock(g_queryMutex);
    fileSendQuery() = std::move(query);
}

CfgVLANTable::CfgVLANTable(unsigned int definitionId, CCfgParent* parent) : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

int CfgVLANTable::getNewIndex() const {
    for (int k = 0; k <= 0xFFFF; ++k)
        if (!get(k)) return k;
    return -1;
}

int CfgVLANTable::add(ipFenkVLANEntry row) {
    del(row.index);
    // The node's own row entered again is no change: it keeps its index and is not sent.
    const auto asOnNode = [&](const ipFenkVLANEntry& removed) {
        ipFenkVLANEntry same = row;
        same.index = removed.index;
        return same == removed && !get(removed.index);
    };
    if (const ipFenkVLANEntry* kept = m_rows.putBack(asOnNode)) return kept->index;
    const int index = getNewIndex();
    if (index < 0) return -1;
    row.index = static_cast<std::uint16_t>(index);
    m_rows.added.push_back(row);
    return index;
}

bool CfgVLANTable::del(int index) {
    return m_rows.remove([&](const ipFenkVLANEntry& r) { return r.index == index; });
}

const ipFenkVLANEntry* CfgVLANTable::get(int index) const {
    return m_rows.find([&](const ipFenkVLANEntry& r) { return r.index == index; });
}

std::string& CfgVLANTable::GetValueAsString(std::string& out) {
    out.clear();
    for (const auto* list : {&m_rows.added, &m_rows.node})
        for (const auto& r : *list) out += r.rowText();
    return out;
}

int CfgVLANTable::SetValueFromString(const std::string& text) {
    NoteRowsGiven();
    m_rows.added.clear();
    if (text.empty()) return 0;
    // A row that does not read as a whole VLAN row is dropped, never half taken.
    std::vector<ipFenkVLANEntry> rows;
    for (const auto& inner : splitBraced(text))
        if (const auto row = ipFenkVLANEntry::fromText("{" + inner + "}")) rows.push_back(*row);
    // Every index the text names is freed first, so that no row of the text, once given a new
    // index, is replaced by a later row of the same text.
    for (const auto& row : rows) del(row.index);
    for (auto row : rows) {
        if (get(row.index)) {
            const int index = getNewIndex();
            if (index < 0) continue;
            row.index = static_cast<std::uint16_t>(index);
        }
        m_rows.added.push_back(row);
    }
    return 1;
}

void CfgVLANTable::Save() {
    CCfgObject::Save();
    m_rows.save();
}

void CfgVLANTable::Restore() {
    if (!IsSaved()) return;
    m_rows.restore();
    CCfgObject::Restore();
}

long CfgVLANTable::ReadOnceFromNode(COvraCore* link, char*, int, unsigned int unit, unsigned int,
                                    unsigned int) {
    const ReadToken token = BeginRead();
    ReadScope scope(*this, &m_error);
    std::vector<std::uint8_t> answer;
    long r = readText(link, unit, commandTemplate(kReadTable, false), 1, &m_error, &answer);
    if (commandFailed(r)) return scope.end(r);
    const auto data = tableDataLength(answer.size());
    const auto rows = data ? decodeVlans(answer.data(), *data) : std::nullopt;
    if (!rows) return scope.end(QEL_E_INVALID_DATA);
    m_rows.node = *rows;
    m_error.ClearError();
    MarkReadSince(token);
    return scope.end(0);
}

long CfgVLANTable::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                                     unsigned int p1, unsigned int p2) {
    if (sendingFile()) {
        // The file's VLANs become the unit's only ones: everything the unit holds goes first.
        // Without that list nothing is sent, so the file's rows never mix with unknown ones.
        CfgVLANTable current(kReadTable, GetParent());
        const long read = current.ReadOnceFromNode(link, buffer, size, unit, p1, p2);
        if (read < 0) return read;
        m_rows.removed = current.m_rows.node;
    } else if (!m_rows.added.empty() && RowsNotRead()) {
        // The new rows' indexes were chosen from a list not read whole: the node's list is read first,
        // and a new row on an index the node holds takes a free one, never replacing the node's.
        CfgVLANTable current(kReadTable, GetParent());
        const long read = current.ReadOnceFromNode(link, buffer, size, unit, p1, p2);
        if (read < 0) return read;
        std::vector<ipFenkVLANEntry> added = m_rows.added;
        m_rows.added.clear();
        m_rows.node.clear();
        for (const auto& n : current.m_rows.node)
            if (std::none_of(m_rows.removed.begin(), m_rows.removed.end(),
                             [&](const ipFenkVLANEntry& r) { return r.index == n.index; }))
                m_rows.node.push_back(n);
        for (auto row : added) {
            const bool taken = get(row.index) || std::any_of(m_rows.removed.begin(), m_rows.removed.end(),
                                                             [&](const ipFenkVLANEntry& r) { return r.index == row.index; });
            if (taken) {
                const int index = getNewIndex();
                if (index < 0) continue;
                row.index = static_cast<std::uint16_t>(index);
            }
            m_rows.added.push_back(row);
        }
        NoteRowsRead();
    }
    WriteOutcome outcome;
    // A command whose answer was lost may have been carried out, and its repeat is then refused: the
    // node's list, read after the refusal, tells whether the node holds what the command asked for.
    const auto done = [&](long r, const std::function<bool(const std::vector<ipFenkVLANEntry>&)>& holds) {
        if (!refusedAsFunctional(r)) return false;
        CfgVLANTable current(kReadTable, GetParent());
        return current.ReadOnceFromNode(link, buffer, size, unit, p1, p2) >= 0 && holds(current.m_rows.node);
    };
    const std::string removeTmpl = commandTemplate(kRemoveRow, true);
    std::vector<ipFenkVLANEntry> stillRemoved;
    for (const auto& row : m_rows.removed) {
        long r =
            sendText(link, unit, CfgFormatTemplate(removeTmpl, {static_cast<int>(row.index)}), 0, &m_error);
        if (done(r, [&](const auto& rows) {
                return std::none_of(rows.begin(), rows.end(), [&](const auto& n) { return n.index == row.index; });
            }))
            r = 0;
        if (commandFailed(r)) {
            outcome.note(r);
            stillRemoved.push_back(row);
        }
    }
    m_rows.removed = stillRemoved;
    const std::string addText = commandTemplate(kAddRow, true);
    std::vector<ipFenkVLANEntry> stillAdded;
    for (const auto& row : m_rows.added) {
        std::vector<std::uint8_t> cmd(addText.begin(), addText.end());
        std::uint8_t bytes[ipFenkVLANEntry::kSize];
        row.encode(bytes);
        const auto block = frameBlock(bytes, sizeof bytes);
        cmd.insert(cmd.end(), block.begin(), block.end());
        long r = sendCommand(link, unit, cmd, 0, &m_error);
        if (done(r, [&](const auto& rows) { return std::find(rows.begin(), rows.end(), row) != rows.end(); }))
            r = 0;
        if (commandFailed(r)) {
            outcome.note(r);
            stillAdded.push_back(row);
        } else {
            m_rows.node.push_back(row);
        }
    }
    m_rows.added = stillAdded;
    return outcome.result;
}
