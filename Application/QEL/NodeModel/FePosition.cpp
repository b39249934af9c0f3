/*
 * Translates unit type names to type numbers and back, and fills, keys and stores equipment
 * records. A record comes from a type and position, from one of two node layouts, or from a file;
 * all end up in the same fixed-size name and position fields. The type is not stored as a number:
 * it is looked up from the name on demand, and that lookup also rewrites an alias to its canonical
 * name.
 */
#include "NodeModel/FePosition.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "CfgItems/QelResults.h"
#include "NodeModel/QelFile.h"

namespace {

// One accepted spelling, the name it is replaced by, and its type number; several spellings may
// share one number.
struct TypeName {
    const char* name;
    const char* canonical;
    int type;
};

// The numbers must agree with QelFeType and NameOfType. KAPU and HIBU are aliases: "kapu" gives
// type 3 and the canonical name "ZentriVantor".
const TypeName kNear[] = {
    {"ORVU 19", "ORVU 19", 1},
    {"Cordane", "Cordane", 2},
    {"ZentriVantor", "ZentriVantor", 3},
    {"KAPU", "ZentriVantor", 3},
    {"PolviVantor", "PolviVantor", 4},
    {"HIBU", "PolviVantor", 4},
    {"4x2M", "4x2M", 5},
    {"16x2M", "16x2M", 6},
    {"TV", "TV", 7},
    {"DAV", "DAV", 8},
    {"AUX", "AUX", 9},
    {"TORM", "TORM", 10},
    {"TRESK", "TRESK", 11},
};

// The same name can have another number here than in kNear: "TV" is 7 at the near end but 16 at
// the far end, so the caller must know which end it asks about.
const TypeName kFar[] = {
    {"ORVU 19", "ORVU 19", 12}, {"TRESK", "TRESK", 13}, {"JOST", "JOST", 14},           {"NUBO", "NUBO", 15},
    {"TV", "TV", 16},           {"TORM", "TORM", 17},   {"Hurn VAMO", "Hurn VAMO", 18},
};

}  // namespace

namespace qeltype {

int NearType(const std::string& name, std::string* canonical, bool withHurn) {
    if (canonical) *canonical = name;
    for (const auto& t : kNear) {
        if (strcasecmp(name.c_str(), t.name) == 0) {
            if (canonical) *canonical = t.canonical;
            return t.type;
        }
    }
    // Kept out of kNear so that the name is known only to callers who ask for it; others get 0.
    if (withHurn && strcasecmp(name.c_str(), "Hurn VAMO") == 0) {
        if (canonical) *canonical = "Hurn VAMO";
        return 18;
    }
    return 0;
}

int FarType(const std::string& name, std::string* canonical, bool withUnitTypes) {
    if (canonical) *canonical = name;
    for (const auto& t : kFar) {
        // Skipped entries count as unknown: without unit types "TV" gives 0 and canonical keeps
        // the name as passed.
        if (!withUnitTypes && (t.type == 16 || t.type == 17 || t.type == 18)) continue;
        if (strcasecmp(name.c_str(), t.name) == 0) {
            if (canonical) *canonical = t.canonical;
            return t.type;
        }
    }
    return 0;
}

// Near and far types of one unit share a name, 1 and 12 for example, so the name alone does not
// lead back to the same number.
const char* NameOfType(int type) {
    switch (type) {
        case 1:
        case 12:
            return "ORVU 19";
        case 2:
            return "Cordane";
        case 3:
            return "ZentriVantor";
        case 4:
            return "PolviVantor";
        case 5:
            return "4x2M";
        case 6:
            return "16x2M";
        case 7:
            return "TV";
        case 8:
            return "DAV";
        case 9:
            return "AUX";
        case 10:
            return "TORM";
        case 11:
        case 13:
            return "TRESK";
        case 14:
            return "JOST";
        case 15:
            return "NUBO";
        default:
            return "?";
    }
}

}  // namespace qeltype

CQelFePosition::CQelFePosition(int type, const std::uint8_t pos[3], std::uint8_t fe, int ownIndex,
                               int parentIndex, const std::string& version)
    : CQelFePosition(type, pos, fe) {
    // The delegated constructor has already set position, number and name; only the indexes and
    // version remain.
    m_ownIndex = ownIndex;
    m_parentIndex = parentIndex;
    m_version = version;
}

// Sets three position bytes and leaves the other five at 0, which ends the position key. The
// status stays 0, so the record is neither installed nor present.
CQelFePosition::CQelFePosition(int type, const std::uint8_t pos[3], std::uint8_t fe) {
    for (int i = 0; i < 3; ++i) m_position[i] = pos[i];
    m_feNumber = fe;
    SetTypeName(qeltype::NameOfType(type));
}

namespace {
// Node names are blank-padded; keep at most 15 characters and drop the trailing blanks
// (a name of blanks only keeps its first character).
void nodeName(char out[16], const char* src) {
    // The source field has 15 bytes and need not be terminated, so the terminator is set here
    // before strlen runs.
    std::memcpy(out, src, 15);
    out[15] = 0;
    int n = static_cast<int>(std::strlen(out));
    while (n > 1 && out[n - 1] == ' ') out[--n] = 0;
}
}  // namespace

int CQelFePosition::SetFromEqStruct2(const DRAVO_FENK_EQSTRUCT2& rec) {
    std::memcpy(m_position, rec.position, 8);
    m_feNumber = rec.feNumber;
    m_status = rec.status;
    nodeName(m_typeName, rec.typeName);
    return 1;
}

// The short layout carries four position bytes; the upper four of m_position keep their earlier
// values, which are 0 in a fresh record.
int CQelFePosition::SetFromEqStruct(const DRAVO_FENK_EQSTRUCT& rec) {
    std::memcpy(m_position, rec.position, 4);
    m_feNumber = rec.feNumber;
    m_status = rec.status;
    nodeName(m_typeName, rec.typeName);
    return 1;
}

long CQelFePosition::GetPosKey(std::string& key) const {
    key = GetPosKey();
    return 0;
}

std::string CQelFePosition::GetPosKey() const {
    std::string key;
    // One character per level up to the first 0, at most seven: bytes 1, 2, 3, 0 give "123".
    // Values above 9 run on past the digits, so 10 becomes ':'.
    for (int i = 0; i < 7 && m_position[i] != 0; ++i) key += static_cast<char>('0' + m_position[i]);
    return key;
}

std::string CQelFePosition::GetTypeName() const {
    return std::string(m_typeName, strnlen(m_typeName, 16));
}

void CQelFePosition::SetTypeName(const std::string& name) {
    // Clearing all 16 bytes and copying at most 15 keeps the name terminated; longer names are
    // cut.
    std::memset(m_typeName, 0, sizeof m_typeName);
    std::memcpy(m_typeName, name.data(), std::min<std::size_t>(name.size(), 15));
}

// Not a pure query: a known alias in the record is replaced by its canonical name, while an
// unknown name stays and gives 0. "Hurn VAMO" is unknown here, as NearType is called without it.
int CQelFePosition::GetFeType() {
    std::string canonical;
    const int type = qeltype::NearType(GetTypeName(), &canonical);
    if (type) SetTypeName(canonical);
    return type;
}

int CQelFePosition::GetFemFeType() {
    std::string canonical;
    const int type = qeltype::FarType(GetTypeName(), &canonical);
    if (type) SetTypeName(canonical);
    return type;
}

// The field order and sizes are the file format and must match ReadFromFile: status, number, 15
// name bytes, 8 position bytes, then the version.
long CQelFePosition::WriteToFile(CQelFile& file) const {
    bool ok = file.Write(&m_status, 1) && file.Write(&m_feNumber, 1) && file.Write(m_typeName, 15) &&
              file.Write(m_position, 8);
    if (ok) {
        // The length counts the terminator, so an empty version is stored with length 1, and 255
        // characters reach the 256 that ReadFromFile still accepts.
        const std::uint32_t n = static_cast<std::uint32_t>(m_version.size() + 1);
        ok = file.WriteU32(n) && file.Write(m_version.c_str(), n);
    }
    return ok ? 0 : QEL_E_EQS_RECORD_WRITE;
}

// Reads everything into locals first, so a failed read leaves the record unchanged. Without
// withVersion no length is read and the version becomes empty.
long CQelFePosition::ReadFromFile(CQelFile& file, bool withVersion) {
    std::uint8_t status = 0, fe = 0, pos[8];
    char name[16] = {};
    if (file.Read(&status, 1) != 1 || file.Read(&fe, 1) != 1 || file.Read(name, 15) != 15 ||
        file.Read(pos, 8) != 8)
        return QEL_E_EQS_RECORD_READ;
    std::string version;
    if (withVersion) {
        std::uint32_t n = 0;
        // The length comes from the file: a version text is short, anything long is damage.
        if (!file.ReadU32(n) || n > kMaxFileVersionLength) return QEL_E_EQS_RECORD_READ;
        // The extra zero byte ends the text even if the file's bytes hold no terminator.
        std::vector<char> text(n + 1, 0);
        if (n && file.Read(text.data(), n) != n) return QEL_E_EQS_RECORD_READ;
        version = text.data();
    }
    m_status = status;
    m_feNumber = fe;
    std::memcpy(m_typeName, name, 16);
    m_typeName[15] = 0;
    std::memcpy(m_position, pos, 8);
    m_version = version;
    return 0;
}
