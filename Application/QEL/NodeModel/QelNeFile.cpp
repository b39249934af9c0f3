// The node-file body: tagged chunks after the program's text header.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/NeFileLookup.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "ovra/Frame.h"

namespace {

// Bounds for what a file may claim; anything beyond is damage, not data.
constexpr std::uint32_t kMaxFileRecords = 255;  // FE numbers are one byte
constexpr std::uint32_t kMaxKey = 16;
constexpr std::uint32_t kMaxValue = 2u << 20;  // each item's own cap is checked once it is known
constexpr std::uint32_t kMaxTableText = 1u << 20;
constexpr std::uint32_t kMaxStorage = 16u << 20;

std::uint64_t remaining(CQelFile& f) {
    const auto len = f.GetLength(), pos = f.GetPosition();
    return pos < len ? len - pos : 0;
}

bool writeChunk(CQelFile& file, const char* tag, const void* data, unsigned size) {
    return file.WriteU32(size + 8) && file.Write(tag, 4) && file.Write(data, size);
}

// Hands the storage blocks of a file to their owners: CCOD to the program's storage object,
// ACCD to the auxiliary cross-connection context. A block the file lacks leaves its owner with
// nothing: what it held came from the model open before (another file, or the node).
long applyStorage(CQelNe& ne, const NeFileStorage& storage) {
    if (CQelNodeFileIF* cco = ne.GetCCOInterfaceObject(); storage.hasCcod && cco) {
        if (const long r = cco->SetStorageData(storage.ccod.data(), static_cast<unsigned>(storage.ccod.size()));
            r < 0)
            return r;
    } else if (cco) {
        cco->ClearStorageData();
    }
    if (CQelAuxCCContextIF* aux = ne.GetAuxCrossConnectionContext(); storage.hasAccd && aux) {
        if (const long r = aux->SetStorageData(storage.accd.data(), static_cast<unsigned>(storage.accd.size()));
            r < 0)
            return r;
    } else if (aux) {
        aux->NotInFile();
    }
    return 0;
}

// What no node can hold: no units, two units with one number, a unit of the other family.
long checkRecords(const CQelNe& ne, std::vector<CQelFePosition>& records) {
    if (records.empty()) return QEL_E_FILE_NO_UNITS;
    bool seen[256] = {};
    for (auto& rec : records) {
        if (seen[rec.m_feNumber]) return QEL_E_FILE_UNIT_NUMBER;
        seen[rec.m_feNumber] = true;
        if (!ne.IsOwnUnitType(rec.GetFeType())) return QEL_E_FILE_OTHER_FAMILY;
    }
    return 0;
}

// A text item's value from a file: no control bytes (line breaks aside), and for a text the
// user sets, no longer than the item takes. Some of the model's own default names are longer than
// their item's limit: with the model's own value (longest) those lengths stay good.
bool acceptableText(const CCfgObject& item, const char* value, std::size_t longest) {
    const auto* text = dynamic_cast<const CCfgString*>(&item);
    if (!text) return true;
    const std::size_t n = std::strlen(value);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t') || c == 0x7F) return false;
    }
    if (text->GetWriteTemplate().empty() || text->GetMaxLen() <= 0) return true;
    return n <= std::max(static_cast<std::size_t>(text->GetMaxLen()), longest);
}

std::size_t modelTextLength(const CCfgObject& item) {
    const auto* text = dynamic_cast<const CCfgString*>(&item);
    return text ? text->GetValue().size() : 0;
}

// A node's own text that a damaged file would show (longer than its item takes, control bytes) is
// vouched for by a chunk just before its item's: the value's length and this check of its bytes.
// Other readers skip the chunk by its length.
constexpr char kVouchTag[4] = {'N', 'T', 'X', 'T'};
constexpr std::uint32_t kVouchLength = 16;

std::uint32_t textCheck(const char* data, std::size_t n) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 16777619u;
    return h;
}

// A number or a choice: a text it cannot take gives it no value. (A table's empty text is an empty
// list, a text item's any text its value.)
bool takesOneValue(const CCfgObject& item) {
    return dynamic_cast<const CCfgInt*>(&item) || dynamic_cast<const CCfgUInt*>(&item) ||
           dynamic_cast<const CCfgFloatLike*>(&item) || dynamic_cast<const CCfgList*>(&item) ||
           dynamic_cast<const CCfgIntInt*>(&item);
}

void markNotInFile(CQelFe& unit, const std::unordered_set<const CCfgObject*>& given) {
    const auto mark = [&](CQelVg::CfgList& items) {
        for (CCfgObject* item : items)
            if (!given.count(item)) item->SetValueUnknown(true);
    };
    mark(unit.GetCfgListPtr());
    for (CQelSb* sb : unit.GetSbList()) {
        mark(sb->GetCfgListPtr());
        for (CQelFault* f : sb->GetFaultListPtr()) mark(f->GetCfgListPtr());
    }
    for (CQelFe* child : unit.GetChildren()) markNotInFile(*child, given);
}

std::size_t textLength(long long v) {
    return std::to_string(v).size();
}

}  // namespace

std::size_t QelLargestFileValue(const CCfgObject& item) {
    // Numbers: the widest text their writer makes of the type they are held in.
    static const std::size_t longText = std::max(textLength(LONG_MIN), std::to_string(ULONG_MAX).size());
    static const std::size_t floatText =
        static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.2f", -FLT_MAX));
    static const std::size_t notDefined = std::strlen("not defined");
    if (dynamic_cast<const CCfgVoid*>(&item)) return 0;
    if (dynamic_cast<const CCfgInt*>(&item) || dynamic_cast<const CCfgUInt*>(&item)) return longText;
    if (dynamic_cast<const CCfgFloatLike*>(&item)) return floatText;
    // A GUID, or the node's own attribute as "Unknown (<n>)".
    if (dynamic_cast<const CCfgList*>(&item))
        return std::max(notDefined, std::strlen("Unknown ()") + textLength(INT_MIN));
    // The leaf's attribute and its two numbers.
    if (dynamic_cast<const CCfgIntInt*>(&item))
        return std::max(notDefined, textLength(INT_MIN) + 1 + 2 * (textLength(LONG_MIN) + 1) - 1);
    // Six bytes as "hh:hh:...", each up to eight hex digits as the writer prints them.
    if (dynamic_cast<const CCfgHexString*>(&item)) return 6 * 8 + 5;
    // Texts: no more than one answer of the node carries.
    if (dynamic_cast<const CCfgString*>(&item)) return ovra::kMaxPayload;
    // Tables: the paged reads of a whole table.
    return kMaxTableText;
}

bool QelWriteTextVouch(CQelFile& file, const CCfgObject& item, const std::string& value) {
    // Judged without the model's value, which is this very text: the reader's model holds its own.
    if (acceptableText(item, value.c_str(), 0)) return true;
    const auto v = static_cast<std::uint32_t>(value.size() + 1);
    return file.WriteU32(kVouchLength) && file.Write(kVouchTag, 4) && file.WriteU32(v) &&
           file.WriteU32(textCheck(value.c_str(), v));
}

bool CQelNe::IsKnownDataChunk(const char* tag) {
    for (const char* t : {"RELI", "CIFE", "CISB", "CIFA", "CCOD", "ACCD"})
        if (std::memcmp(tag, t, 4) == 0) return true;
    return false;
}

long CQelNe::SaveIntoFile(CQelFile& file) {
    long r = m_releaseInfo.SaveIntoFile(file);
    if (r < 0) return r;
    const std::uint32_t count = static_cast<std::uint32_t>(m_present.size());
    if (!file.WriteU32(12 + 25 * count) || !file.Write("EQST", 4) || !file.WriteU32(count))
        return QEL_E_FILE_WRITE;
    for (const auto& rec : m_present)
        if ((r = rec.WriteToFile(file)) < 0) return r;
    const void* data = nullptr;
    unsigned size = 0;
    if (m_storage && m_storage->GetStorageData(data, size) >= 0 && data && size)
        if (!writeChunk(file, "CCOD", data, size)) return QEL_E_FILE_WRITE;
    data = nullptr;
    size = 0;
    if (CQelAuxCCContextIF* aux = GetAuxCrossConnectionContext())
        if (aux->GetStorageData(data, size) >= 0 && data && size)
            if (!writeChunk(file, "ACCD", data, size)) return QEL_E_FILE_WRITE;
    r = CQelFe::SaveIntoFile(file);
    if (r >= 0) m_dirty = false;
    return r;
}

long CQelNe::CreateFromFile(CQelFile& file, const std::string& version) {
    const bool withVersion = version.compare("01.10.000") >= 0;
    m_dirty = false;
    long r;
    if (m_releaseInfo.GetItems().empty() && (r = m_releaseInfo.CreateNewFile(this, -1)) < 0) return r;
    if ((r = m_releaseInfo.CreateFromFile(file)) < 0) return r;

    std::uint8_t header[8];
    if (file.Read(header, 8) != 8) return QEL_E_INVALID_DATA;
    if (std::memcmp(header + 4, "EQST", 4) != 0) return QEL_E_FILE_FORMAT;
    std::uint32_t count = 0;
    if (!file.ReadU32(count)) return QEL_E_INVALID_DATA;
    // Each record takes at least 25 bytes of the file.
    if (count > kMaxFileRecords || std::uint64_t(count) * 25 > remaining(file)) return QEL_E_INVALID_DATA;
    Records records;
    try {
        records.resize(count);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    for (auto& rec : records)
        if ((r = rec.ReadFromFile(file, withVersion)) < 0) return r;
    if ((r = checkRecords(*this, records)) < 0) return r;
    m_present = std::move(records);
    m_absent.clear();
    if (!withVersion && !m_present.empty()) PatchVersionStrings();

    CQelFePosition* rec = GetEQStructurePtr();
    unsigned left = static_cast<unsigned>(m_present.size());
    if (rec && (r = Genitals(rec, left, nullptr, nullptr)) < 0)
        return r == QEL_E_UNKNOWN_UNIT_TYPE ? QEL_E_FILE_OTHER_FAMILY : r;
    if ((r = CreateCfgItems()) < 0) return r;
    if ((r = CreateSbs()) < 0) return r;

    const std::uint64_t itemsAt = file.GetPosition();
    NeFileStorage storage;
    if ((r = ReadConfigurationItems(file, &storage)) < 0) return r;
    int protection = 9;
    ReSenseProtectionEQ(protection, false, nullptr, nullptr, false, -1);
    if (!file.Seek(itemsAt)) return QEL_E_INVALID_DATA;
    storage.itemsGiven.clear();
    if ((r = ReadConfigurationItems(file, &storage)) < 0) return r;
    ClearAllCfgItemStatus();
    // An item the body holds no chunk for (a file cut between chunks, or written before the item
    // existed) has no value from the file: its starting value never passes for the file's.
    markNotInFile(*this, storage.itemsGiven);
    // Storage blocks are handed over only once the whole body was good.
    const long s = applyStorage(*this, storage);
    return s < 0 ? s : r;
}

long CQelNe::ReadConfigurationItems(CQelFile& file) {
    NeFileStorage storage;
    const long r = ReadConfigurationItems(file, &storage);
    if (r < 0) return r;
    const long s = applyStorage(*this, storage);
    return s < 0 ? s : r;
}

long CQelNe::ReadConfigurationItems(CQelFile& file, NeFileStorage* storage) {
    CQelIOLookup lookup(this);
    std::vector<char> key, value;
    long result = 0;
    // The vouch of the chunk just read, for the item chunk that follows it.
    bool vouched = false;
    std::uint32_t vouchLength = 0, vouchCheck = 0;
    try {
        while (result >= 0) {
            std::uint8_t header[8];
            const std::size_t got = file.Read(header, 8);
            if (got == 0) break;
            if (got != 8) return QEL_E_INVALID_DATA;
            const std::uint32_t length = std::uint32_t(header[0]) | (std::uint32_t(header[1]) << 8) |
                                         (std::uint32_t(header[2]) << 16) | (std::uint32_t(header[3]) << 24);
            const char* tag = reinterpret_cast<const char*>(header + 4);
            // A length below the header would seek backwards for ever.
            if (length < 8 || length - 8 > remaining(file)) return QEL_E_INVALID_DATA;
            const bool vouch = std::exchange(vouched, false);
            if (std::memcmp(tag, kVouchTag, 4) == 0 && length == kVouchLength) {
                if (!file.ReadU32(vouchLength) || !file.ReadU32(vouchCheck)) return QEL_E_INVALID_DATA;
                vouched = true;
                continue;
            }
            if (!IsKnownDataChunk(tag)) {
                if (!file.Seek(file.GetPosition() + (length - 8))) return QEL_E_INVALID_DATA;
                continue;
            }
            const bool ccod = std::memcmp(tag, "CCOD", 4) == 0, accd = std::memcmp(tag, "ACCD", 4) == 0;
            if (ccod || accd) {
                if (length - 8 > kMaxStorage) return QEL_E_INVALID_DATA;
                std::vector<std::uint8_t>& out = ccod ? storage->ccod : storage->accd;
                out.resize(length - 8);
                if (length > 8 && file.Read(out.data(), length - 8) != length - 8) return QEL_E_INVALID_DATA;
                (ccod ? storage->hasCcod : storage->hasAccd) = true;
                continue;
            }
            int numbers = 0;
            std::uint32_t fixed = 0;
            if (std::memcmp(tag, "CIFE", 4) == 0) {
                numbers = 1;
                fixed = 20;
            } else if (std::memcmp(tag, "CISB", 4) == 0) {
                numbers = 2;
                fixed = 24;
            } else if (std::memcmp(tag, "CIFA", 4) == 0) {
                numbers = 3;
                fixed = 24;
            } else {
                return QEL_E_INVALID_DATA;
            }
            std::uint32_t k = 0, v = 0, n[3] = {0, 0, 0};
            if (!file.ReadU32(k) || k > kMaxKey || k > remaining(file)) return QEL_E_INVALID_DATA;
            key.assign(k + 1, 0);
            if (k && file.Read(key.data(), k) != k) return QEL_E_INVALID_DATA;
            for (int i = 0; i < numbers; ++i)
                if (!file.ReadU32(n[i])) return QEL_E_INVALID_DATA;
            if (!file.ReadU32(v) || v > kMaxValue || v > remaining(file)) return QEL_E_INVALID_DATA;
            // The writer's length is exact (CIFA counts 4 bytes short); anything else is damage.
            if (std::uint64_t(k) + v + fixed != length) return QEL_E_INVALID_DATA;
            value.assign(v + 1, 0);
            if (v && file.Read(value.data(), v) != v) return QEL_E_INVALID_DATA;
            CCfgObject* item = nullptr;
            if (numbers == 1)
                item = lookup.UnitItem(key.data(), n[0]);
            else if (numbers == 2)
                item = lookup.SbItem(key.data(), n[0], n[1]);
            else
                item = lookup.FaultItem(key.data(), n[0], n[1], n[2]);
            // The value field holds the text and its NUL.
            if (item && v > QelLargestFileValue(*item) + 1) {
                file.SetRefusal("The value of \"" + item->GetName() + "\" (item " +
                                std::to_string(item->GetGUID()) + ") is longer than the item can hold.");
                return QEL_E_FILE_VALUE_SIZE;
            }
            const bool vouchHolds = vouch && vouchLength == v && vouchCheck == textCheck(value.data(), v);
            if (item && !vouchHolds && !acceptableText(*item, value.data(), modelTextLength(*item)))
                return QEL_E_FILE_TEXT;
            if (item) storage->itemsGiven.insert(item);
            // No value at all (not read when the file was written), or a secret saved empty: the
            // value is unknown, and the node keeps its own.
            if (item && (v == 0 || (value[0] == 0 && item->IsSecretValue())))
                item->SetValueUnknown(true);
            else if (item && !item->SetValueFromString(value.data()) && takesOneValue(*item))
                // A text that gives the item no value (a choice this program does not know, a number
                // that does not read) leaves it none: its starting value is not the file's.
                item->SetValueUnknown(true);
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return result;
}
