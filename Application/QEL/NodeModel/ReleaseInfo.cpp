/*
 * Keeps a set of release texts as configuration items, which it creates from consecutive
 * definition ids, fills from the node or from a file, compares and writes back as one RELI chunk.
 * The items have to exist before either source can fill them: CreateFromNode makes them itself,
 * while CreateFromFile stores only into items already there.
 */
#include "NodeModel/ReleaseInfo.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/QelItems.h"
#include "NodeModel/QelVg.h"

CQelReleaseInfo::~CQelReleaseInfo() {
    DeleteItems();
}

void CQelReleaseInfo::DeleteItems() {
    for (CCfgObject* item : m_items) delete item;
    m_items.clear();
}

// Only appends, so a list in use must be emptied first, as CreateFromNode does. On failure the
// items made so far stay in the list and are freed with it.
long CQelReleaseInfo::CreateNewFile(CQelVg* parent, int) {
    for (int i = 0; i < kCount; ++i) {
        CCfgObject* item = QelMakeItem(kFirstDefinition + i, parent);
        if (!item) return QEL_E_OUTOFMEMORY;
        m_items.push_back(item);
    }
    return 0;
}

long CQelReleaseInfo::CreateFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                     CQelVg* parent) {
    DeleteItems();
    const long r = CreateNewFile(parent, -1);
    if (r < 0) return r;
    return ReadFromNode(link, buffer, progress);
}

long CQelReleaseInfo::ReadFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    // Each item is picked by one bit of m_readMask, so the index must stay below 32 for the shift
    // to be valid.
    for (std::size_t i = 0; i < m_items.size() && i < 32; ++i) {
        CCfgObject* item = m_items[i];
        if (!(m_readMask & (1u << i)) || (item->GetStatusBits() & CFG_STATUS_READ)) continue;
        const long r = item->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), 4096, 0, CFG_NO_PARAM,
                                              CFG_NO_PARAM);
        if (r < 0 && !item->ReturnsAlwaysError()) {
            if (progress.GetActor()) progress.GetActor()->AddToFailureListAsReadError(item, r, 0, -1, -1);
            // Without option 1 a failed item is only listed, and the loop goes on to the next one.
            if (progress.CheckOption(1)) return r;
        }
        if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    }
    return 0;
}

long CQelReleaseInfo::GetReleaseNumber(std::string& out, int index) const {
    if (index < 0 || index > 13 || static_cast<std::size_t>(index) >= m_items.size()) return QEL_E_FAIL;
    try {
        m_items[index]->GetValueAsString(out);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

int CQelReleaseInfo::CompareRNStrings(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        if (a.empty() && b.empty()) return 0;
        return a.empty() ? -1 : 1;
    }
    // Fields are compared as numbers, so "3.10" ranks above "3.9". A field that is not there stays
    // -1 and ranks below 0, which puts "3.0" before "3.0.0".
    int fa[3] = {-1, -1, -1}, fb[3] = {-1, -1, -1};
    const int na = std::sscanf(a.c_str(), "%d.%d.%d", &fa[0], &fa[1], &fa[2]);
    const int nb = std::sscanf(b.c_str(), "%d.%d.%d", &fb[0], &fb[1], &fb[2]);
    const bool pa = na > 0, pb = nb > 0;
    if (!pa || !pb) {
        if (!pa && !pb) return 0;
        return pa ? 1 : -1;
    }
    for (int i = 0; i < 3; ++i)
        if (fa[i] != fb[i]) return fa[i] < fb[i] ? -1 : 1;
    return 0;
}

bool CQelReleaseInfo::UsesLongEqRecords() const {
    std::string rn;
    if (GetReleaseNumber(rn, 2) < 0) return false;
    // The digit test rejects a text that starts with a letter or a blank before it is compared.
    // "3.00" and "3.0.1" pass, "2.99" does not.
    return !rn.empty() && std::isdigit(static_cast<unsigned char>(rn[0])) &&
           CompareRNStrings(rn, "3.00") >= 0;
}

// Must count what SaveIntoFile writes after the tag: one format byte, then a four-byte length for
// each entry and its text with the NUL. "3.00" adds 4 + 5 = 9 bytes, an entry without a value adds
// 4.
std::uint32_t CQelReleaseInfo::GetStreamLength() const {
    std::uint32_t n = 1;
    for (int i = 0; i < kCount; ++i) {
        n += 4;
        std::string v;
        if (GetReleaseNumber(v, i) >= 0) n += static_cast<std::uint32_t>(v.size() + 1);
    }
    return n;
}

long CQelReleaseInfo::SaveIntoFile(CQelFile& file) const {
    // The 8 added bytes are the length field itself and the tag.
    bool ok = file.WriteU32(GetStreamLength() + 8) && file.Write("RELI", 4) && file.Write(&m_format, 1);
    for (int i = 0; ok && i < kCount; ++i) {
        std::string v;
        if (GetReleaseNumber(v, i) >= 0) {
            ok = file.WriteU32(static_cast<std::uint32_t>(v.size() + 1)) &&
                 file.Write(v.c_str(), v.size() + 1);
        } else {
            // The zero length keeps the entry's place, as the reader tells entries apart by order
            // alone.
            ok = file.WriteU32(0);
        }
    }
    return ok ? 0 : QEL_E_RELI_WRITE;
}

long CQelReleaseInfo::CreateFromFile(CQelFile& file) {
    std::uint8_t header[8];
    if (file.Read(header, 8) != 8) return QEL_E_RELI_READ;
    if (std::memcmp(header + 4, "RELI", 4) != 0) return QEL_E_RELI_TAG;
    std::uint8_t format = 0;
    if (file.Read(&format, 1) != 1) return QEL_E_RELI_READ;
    m_format = format;
    for (int i = 0; i < kCount; ++i) {
        std::uint32_t n = 0;
        if (!file.ReadU32(n)) return QEL_E_RELI_READ;
        // A release number is a short text; a length that runs past the file is damage.
        if (n > 256 || n > file.GetLength() - file.GetPosition()) return QEL_E_RELI_READ;
        std::string text(n, '\0');
        if (n && file.Read(text.data(), n) != n) return QEL_E_RELI_READ;
        // The stored length includes the NUL, so the text is cut at the first one: five bytes read
        // for "3.00" leave four characters.
        text.resize(strnlen(text.c_str(), n));
        // An entry with no matching item has still been read, which keeps the file position right
        // for the next one.
        if (static_cast<std::size_t>(i) < m_items.size()) m_items[i]->SetValueFromString(text);
    }
    return 0;
}
