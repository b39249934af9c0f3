/*
 * Keeps eight queue numbers as one value that travels to and from the node whole. A read decodes
 * the answer into m_map, SetEntry changes single entries there and marks the item, and the write
 * sends m_map back as one framed block. Save and Restore copy the mapping to and from m_saved.
 * m_bHeld and m_bReadFailed record whether real queues were obtained, and SetEntry refuses edits
 * while the table counts as not read.
 */
#include "CfgItems/tables/RemappingTable.h"

#include <cstdio>

#include "CfgItems/tables/TableLink.h"
#include "base/Format.h"

using namespace cfgtables;

namespace {
constexpr unsigned kDefinition = 20492;
}  // namespace

const char* const CfgRemappingTable::kNotReadText =
    "The priority remapping table was not read from the node: read it before changing a queue.";

CfgRemappingTable::CfgRemappingTable(unsigned int definitionId, CCfgParent* parent)
    : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

// An index outside 0..7 comes back unchanged with value 0, so a caller can't tell it from a stored
// 0 by the value alone.
CoSValue CfgRemappingTable::GetSelected(int index) const {
    CoSValue v;
    v.index = index;
    v.value = index >= 0 && index < 8 ? m_map.map[static_cast<std::size_t>(index)] : 0;
    return v;
}

bool CfgRemappingTable::SetEntry(const CoSValue& value) {
    if (value.index < 0 || value.index >= 8 || IsNotRead()) return false;
    std::uint8_t& entry = m_map.map[static_cast<std::size_t>(value.index)];
    // Setting the value already held succeeds without marking the item, so it causes no needless
    // send.
    if (entry == value.value) return true;
    entry = value.value;
    SetEdited();
    return true;
}

std::string& CfgRemappingTable::GetValueAsString(std::string& out) {
    const auto& m = m_map.map;
    out = base::format("bit0: %x bit1: %x bit2: %x bit3: %x bit4: %x bit5: %x bit6: %x bit7: %x", m[0], m[1],
                       m[2], m[3], m[4], m[5], m[6], m[7]);
    return out;
}

// Reads the layout GetValueAsString writes, with hexadecimal numbers; each is cut to its low 8
// bits, so 1ff is stored as ff. Empty text makes sscanf return a negative count and the loop
// stores nothing.
int CfgRemappingTable::SetValueFromString(const std::string& text) {
    unsigned v[8];
    const int n =
        std::sscanf(text.c_str(), "bit0: %x bit1: %x bit2: %x bit3: %x bit4: %x bit5: %x bit6: %x bit7: %x",
                    &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    for (int i = 0; i < n && i < 8; ++i)
        m_map.map[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v[i]);
    // A full set of eight counts as a held mapping, just as a successful read does, and ends an
    // earlier read failure.
    if (n == 8) {
        m_bHeld = true;
        m_bReadFailed = false;
    }
    return 1;
}

void CfgRemappingTable::Save() {
    CCfgObject::Save();
    m_saved = m_map;
}

void CfgRemappingTable::Restore() {
    if (!IsSaved()) return;
    m_map = m_saved;
    CCfgObject::Restore();
    // m_bReadFailed is not part of the undo point, so the unknown mark is set again after the base
    // class has restored its own state.
    if (m_bReadFailed && !IsModified()) SetValueUnknown(true);
}

long CfgRemappingTable::ReadOnceFromNode(COvraCore* link, char*, int, unsigned int unit, unsigned int,
                                         unsigned int) {
    const ReadToken token = BeginRead();
    std::vector<std::uint8_t> answer;
    long r = readText(link, unit, commandTemplate(kDefinition, false), 1, &m_error, &answer);
    // commandFailed also rewrites r to the item result, so it must run before r is returned below.
    const bool failed = commandFailed(r);
    const auto data = failed ? std::nullopt : tableDataLength(answer.size());
    const auto map = data ? decodeMapping(answer.data(), *data) : std::nullopt;
    if (!map) {
        // The built-in queues are no value of the node's: shown, saved and written as none.
        if (!m_bHeld && !IsModified()) {
            m_bReadFailed = true;
            SetValueUnknown(true);
        }
        return failed ? r : QEL_E_INVALID_DATA;
    }
    m_error.ClearError();
    // A mapping the user set while the node answered stays, marked for the send.
    StoreIfUnedited(token, [&] {
        m_map = *map;
        m_bHeld = true;
        m_bReadFailed = false;
        SetValueUnknown(false);
        m_dwStatus = CFG_STATUS_READ;
    });
    return 0;
}

long CfgRemappingTable::WriteOnceIntoNode(COvraCore* link, char*, int, unsigned int unit, unsigned int,
                                          unsigned int) {
    const std::string tmpl = commandTemplate(kDefinition, true);
    std::vector<std::uint8_t> cmd(tmpl.begin(), tmpl.end());
    // The command is the write template's bytes followed directly by the framed mapping, which is
    // why it is built as bytes and not as text.
    const auto block = frameBlock(m_map.map.data(), m_map.map.size());
    cmd.insert(cmd.end(), block.begin(), block.end());
    long r = sendCommand(link, unit, cmd, 0, &m_error);
    // Judged like every other item write, so a refusal is a failure and not a positive status.
    if (commandFailed(r)) return r;
    m_error.ClearError();
    return 0;
}
