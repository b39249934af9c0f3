// Equipment-structure record: where a unit sits, its type, flags and version.
#pragma once
#include <cstdint>
#include <string>

class CQelFile;

enum QelFeType : int {
    QelFeUnknown = 0,
    QelFeORVU19 = 1,
    QelFeCordane = 2,
    QelFeZentriVantor = 3,
    QelFePolviVantor = 4,
    QelFe4x2M = 5,
    QelFe16x2M = 6,
    QelFeTV = 7,
    QelFeDAV = 8,
    QelFeAUX = 9,
    QelFeTORM = 10,
    QelFeTRESK = 11,
    QelFemORVU19 = 12,
    QelFemTRESK = 13,
    QelFemJOST = 14,
    QelFemNUBO = 15,
    QelFemTV = 16,
    QelFemTORM = 17,
    QelFeHurnVAMO = 18,
};

#pragma pack(push, 1)
// Node forms of a record in the equipment-structure answer.
struct DRAVO_FENK_EQSTRUCT2 {
    std::uint8_t position[8];
    std::uint8_t feNumber;
    std::uint8_t status;
    char typeName[15];
};
struct DRAVO_FENK_EQSTRUCT {
    std::uint8_t position[4];
    std::uint8_t feNumber;
    std::uint8_t status;
    char typeName[15];
};
#pragma pack(pop)
static_assert(sizeof(DRAVO_FENK_EQSTRUCT2) == 25 && sizeof(DRAVO_FENK_EQSTRUCT) == 21);

// Type-name translations shared by the records and the units.
namespace qeltype {
// Near-end type of a name (case-insensitive), 0 when unknown; canonical gets the canonical name
// for a known type and the name itself otherwise.
int NearType(const std::string& name, std::string* canonical = nullptr, bool withHurn = false);
int FarType(const std::string& name, std::string* canonical = nullptr, bool withUnitTypes = true);
// The name a new record gets for a type, "?" when none.
const char* NameOfType(int type);
}  // namespace qeltype

class CQelFePosition {
public:
    static constexpr std::uint8_t kInstalled = 0x01;
    static constexpr std::uint8_t kPresent = 0x02;
    // A version text longer than this in a file is refused.
    static constexpr std::uint32_t kMaxFileVersionLength = 256;

    CQelFePosition() = default;
    CQelFePosition(int type, const std::uint8_t pos[3], std::uint8_t fe, int ownIndex, int parentIndex,
                   const std::string& version);
    CQelFePosition(int type, const std::uint8_t pos[3], std::uint8_t fe);

    int SetFromEqStruct2(const DRAVO_FENK_EQSTRUCT2& rec);
    int SetFromEqStruct(const DRAVO_FENK_EQSTRUCT& rec);

    long GetPosKey(std::string& key) const;
    std::string GetPosKey() const;
    std::string GetTypeName() const;
    void SetTypeName(const std::string& name);
    int GetFeType();
    int GetFemFeType();

    long WriteToFile(CQelFile& file) const;
    long ReadFromFile(CQelFile& file, bool withVersion);

    int GetOwnIndex() const { return m_ownIndex; }
    int GetParentIndex() const { return m_parentIndex; }
    void SetIndexes(int own, int parent) {
        m_ownIndex = own;
        m_parentIndex = parent;
    }

    bool IsInstalled() const { return (m_status & kInstalled) != 0; }
    bool IsPresent() const { return (m_status & kPresent) != 0; }

    std::uint8_t m_position[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::uint8_t m_feNumber = 0;
    std::uint8_t m_status = 0;
    char m_typeName[16] = {};
    int m_ownIndex = 0;
    int m_parentIndex = 0;
    std::string m_version;
};
