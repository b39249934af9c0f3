// Compatibility database: which unit software supports which capability.
#pragma once
#include <string>
#include <vector>

#include "NodeModel/QelSettingsIF.h"

class CQel;
class CQelFeVersionInfo;

struct VersionEntry {
    std::string text;  // product code, one blank, version
    bool flag = false;
    std::string code;     // the two parts of text, split once when the table is built
    std::string version;
};

struct VersionList {
    std::vector<VersionEntry> entries;
    unsigned id = 0;
    std::string family;
};

// How the unit-version check names a unit whose version the node did not give.
inline constexpr char kQelVersionNotGiven[] = "Not read: the node gave no software version";

// The lists are built once per process and shared read-only, so a database is cheap to make.
class CVersionDB {
public:
    CVersionDB();
    virtual ~CVersionDB() = default;
    CVersionDB(const CVersionDB&) = default;
    CVersionDB& operator=(const CVersionDB&) = default;

    void SetRegistryInfo(CQelSettingsIF* settings) { m_settings = settings; }

    long GetCompatibilityStatus(unsigned listId, unsigned fe, bool& result, CQel* model) const;
    long GetCompatibilityStatus(unsigned listId, CQelFeVersionInfo* unit, bool& result) const;
    bool GetCompatibilityStatus(unsigned listId, unsigned fe, CQel* model) const;
    bool GetCompatibilityStatus(unsigned listId, CQelFeVersionInfo* unit) const;
    // Capability match of a version text.
    bool GetCompatibilityStatusOfText(unsigned listId, const std::string& unitVersion) const;

    bool IsCompatibleSW(unsigned listId, CQelFeVersionInfo* unit) const;
    bool IsCompatibleSW(unsigned listId, unsigned fe, CQel* model) const;
    bool IsCompatibleSW(unsigned listId, const std::string& unitVersion) const;

    std::string GetLastVersion(unsigned listId, CQelFeVersionInfo* unit) const;
    std::string GetLastVersion(unsigned listId, unsigned fe, CQel* model) const;
    std::string GetLastVersion(unsigned listId, const std::string& unitVersion) const;
    std::string GetLastVersion2(unsigned listId, const std::string& productCode) const;

    const std::vector<VersionList>& GetLists() const { return *m_lists; }

    static std::string ProductCodeOf(const std::string& text);
    static std::string VersionOf(const std::string& text);
    // Whether a unit's version text holds both its halves; a node that answers a half with nothing
    // gave no version to compare.
    static bool NamesAVersion(const std::string& text);

private:
    const VersionList* FindList(unsigned listId) const;
    static bool VersionOfUnit(CQelFeVersionInfo* unit, std::string& version);
    static bool VersionOfFe(unsigned fe, CQel* model, std::string& version);

    const std::vector<VersionList>* m_lists;
    CQelSettingsIF* m_settings = nullptr;
};
