/*
 * Answers three questions about a unit's software version text against the built-in lists: whether
 * a capability flag is set for it, whether the list accepts it, and which listed version comes
 * last for its product code. The overloads taking a unit pointer or an FE number first fetch the
 * version text and then pass it to the overload that works on text, so the matching rules live in
 * one place per question. Lists are found by id in a table shared by the whole process. The order
 * of entries inside a list matters, because the first match decides a capability and the last
 * entry of a code serves as its newest version. Only IsCompatibleSW looks at the settings.
 */
#include "NodeModel/VersionDB.h"

#include "CfgItems/QelResults.h"
#include "NodeModel/FeVersionInfo.h"
#include "NodeModel/VersionTable.h"

namespace {

// Strips the blank character only, so tabs and line ends stay. A text of nothing but blanks comes
// back empty; without that early return, substr would be called with npos as its start and throw.
std::string trimBlanks(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Built on first use and never changed afterwards, so every database can share it. Never destroyed:
// a worker may still read it while the process ends by exit() (the display gone).
const std::vector<VersionList>& sharedLists() {
    // A function-local static is initialized once even when several threads arrive together, so
    // the first callers need no lock of their own. The pointer and the vector are both const,
    // which keeps the later unlocked reads free of data races.
    static const std::vector<VersionList>* const lists = new std::vector<VersionList>([] {
        std::vector<VersionList> out;
        out.reserve(qelvdb::kTableSize);
        for (std::size_t i = 0; i < qelvdb::kTableSize; ++i) {
            const auto& src = qelvdb::kTable[i];
            VersionList list;
            list.id = src.id;
            list.family = src.family;
            list.entries.reserve(src.count);
            for (std::size_t k = 0; k < src.count; ++k) {
                // Both halves are split here once, so a lookup compares ready strings: "ZVR300101
                // A0" is stored with the code "ZVR300101" and the version "A0". The unit's text
                // goes through the same two functions at lookup time, so a change to the splitting
                // affects both sides alike.
                const std::string text = src.entries[k].text;
                list.entries.push_back({text, src.entries[k].flag, CVersionDB::ProductCodeOf(text),
                                        CVersionDB::VersionOf(text)});
            }
            // Lists and entries keep the order of the source table. The lookups depend on the
            // entry order, so do not sort here.
            out.push_back(std::move(list));
        }
        return out;
    }());
    return *lists;
}

// Finds the flag for a unit in three steps: the first entry with the same code and a matching
// version, else the last entry with that code, else the last entry of the list. In list 39,
// "ZVR300102 B0" meets its own entry and gives false, while "ZVR300102 B2" passes that entry and
// meets "B*", giving true. An exact entry therefore has to stand before the star entry of its
// letter, or it would not be reached.
bool capabilityMatch(const VersionList& list, const std::string& unitVersion) {
    if (list.entries.empty()) return false;
    const std::string code = CVersionDB::ProductCodeOf(unitVersion);
    const std::string version = CVersionDB::VersionOf(unitVersion);
    const VersionEntry* lastOfCode = nullptr;
    for (const auto& e : list.entries) {
        // With an empty text every entry is skipped, so the answer comes from the final return,
        // the flag of the list's last entry.
        if (unitVersion.empty() || e.code != code) continue;
        const std::string& ev = e.version;
        bool match;
        // A star entry compares just the first character: "B*" takes "B0" as well as "B7". The
        // empty checks must come first, since back() and front() on an empty string are undefined.
        if (!ev.empty() && ev.back() == '*')
            match = !version.empty() && ev.front() == version.front();
        else
            match = ev == version;
        if (match) return e.flag;
        // Remembers the latest entry of the unit's code that did not match; when the loop ends,
        // this is the last one in table order.
        lastOfCode = &e;
    }
    // A version beyond the listed letters takes the flag of the last entry of its code. In list 1,
    // "ZVR300101 H0" matches nothing and gets the flag of "ZVR300101 G*", which is true.
    if (lastOfCode) return lastOfCode->flag;
    // The list does not hold the code at all, or the text was empty. In list 1 this is the flag of
    // "ZVR300103 G*", so an unlisted code gives true there, while in list 6 the last entry gives
    // false.
    return list.entries.back().flag;
}

}  // namespace

// Takes only the address of the shared lists, so copies of a database point to the same data. The
// settings pointer stays null until SetRegistryInfo is called, and IsCompatibleSW then compares
// whole versions.
CVersionDB::CVersionDB() : m_lists(&sharedLists()) {}

// Cuts at the first blank: "ZVR300101 A0" gives "ZVR300101". A text with no blank is returned
// whole, and one that starts with a blank gives an empty code.
std::string CVersionDB::ProductCodeOf(const std::string& text) {
    const auto blank = text.find(' ');
    if (blank == std::string::npos) return text;
    return trimBlanks(text.substr(0, blank));
}

// Takes what follows the last blank, so "ZVR300101  A0" with two blanks still gives "A0". A text
// with no blank is returned whole, just as in ProductCodeOf, and one that ends in a blank gives an
// empty version.
std::string CVersionDB::VersionOf(const std::string& text) {
    const auto blank = text.rfind(' ');
    if (blank == std::string::npos) return text;
    std::string v;
    for (char c : text.substr(blank + 1))
        if (c != ' ') v += c;
    return v;
}

// "ZVR300101 " fails because its version half is empty, and " A0" fails because its code half is
// empty. An empty text fails on both.
bool CVersionDB::NamesAVersion(const std::string& text) {
    return !ProductCodeOf(text).empty() && !VersionOf(text).empty();
}

// Searches by id, because a list's place in the table is not its id: the first row has the id 17.
// The returned pointer stays valid for the rest of the process, as the shared lists are neither
// changed nor destroyed. Null means there is no such list, and callers must check for it.
const VersionList* CVersionDB::FindList(unsigned listId) const {
    for (const auto& l : *m_lists)
        if (l.id == listId) return &l;
    return nullptr;
}

// Returns false only for a null unit; a unit that reports an empty version still counts as read.
// The text is cleared first so that a caller ignoring the result sees an empty string and not an
// older value.
bool CVersionDB::VersionOfUnit(CQelFeVersionInfo* unit, std::string& version) {
    version.clear();
    if (!unit) return false;
    unit->GetVersion(version);
    return true;
}

// An unknown list gives false, whereas an unknown version in a known list falls back to a listed
// flag, as capabilityMatch describes.
bool CVersionDB::GetCompatibilityStatusOfText(unsigned listId, const std::string& unitVersion) const {
    const VersionList* list = FindList(listId);
    return list ? capabilityMatch(*list, unitVersion) : false;
}

// Keeps "could not ask" apart from "not capable": a missing model, node or FE returns QEL_E_FAIL,
// while an unknown list returns 0 with result false. The result is set to false before anything
// can fail, so it is defined on each path.
long CVersionDB::GetCompatibilityStatus(unsigned listId, unsigned fe, bool& result, CQel* model) const {
    result = false;
    std::string version;
    if (!VersionOfFe(fe, model, version)) return QEL_E_FAIL;
    result = GetCompatibilityStatusOfText(listId, version);
    return 0;
}

// Same contract as the overload by FE number, except that the failure case here is a null unit.
long CVersionDB::GetCompatibilityStatus(unsigned listId, CQelFeVersionInfo* unit, bool& result) const {
    result = false;
    std::string version;
    if (!VersionOfUnit(unit, version)) return QEL_E_FAIL;
    result = GetCompatibilityStatusOfText(listId, version);
    return 0;
}

// Folds the failure code into the answer: an FE that cannot be found reads as false, the same as
// one without the capability. Use the overload with the result parameter where the difference
// matters.
bool CVersionDB::GetCompatibilityStatus(unsigned listId, unsigned fe, CQel* model) const {
    bool r = false;
    return GetCompatibilityStatus(listId, fe, r, model) >= 0 && r;
}

// A null unit reads as false here, with no way to tell it from a missing capability.
bool CVersionDB::GetCompatibilityStatus(unsigned listId, CQelFeVersionInfo* unit) const {
    bool r = false;
    return GetCompatibilityStatus(listId, unit, r) >= 0 && r;
}

// Decides whether a list accepts a unit's version. Unlike the capability lookup, there is no
// fallback to a last entry, the entries' flags are not consulted, and a star entry is not expanded
// in the whole-version comparison. The lists that suit this check are therefore those that spell
// out each version, such as list 17.
bool CVersionDB::IsCompatibleSW(unsigned listId, const std::string& unitVersion) const {
    // Without settings the strict comparison applies: code and version must both be equal to those
    // of an entry.
    bool majorOnly = false;
    if (m_settings) {
        // With version checking switched off, everything is accepted, even an unknown list or an
        // empty version. This must stay ahead of the checks below, which would reject those two.
        if (!m_settings->GetVersionChecking()) return true;
        majorOnly = m_settings->GetVersionCheckingMajor();
    }
    const VersionList* list = FindList(listId);
    // With checking on, an empty text is refused here, in contrast to capabilityMatch, which
    // answers it from the last entry.
    if (!list || unitVersion.empty()) return false;
    const std::string code = ProductCodeOf(unitVersion);
    const std::string version = VersionOf(unitVersion);
    for (const auto& e : list->entries) {
        // The code must be in the list before any of the version rules below can accept the unit.
        if (e.code != code) continue;
        // The product codes in the table are nine characters long, so the search for two stars
        // starts right behind the code. "ZVR300101 **" is accepted by each list that holds an
        // entry for ZVR300101, whatever versions it names.
        if (unitVersion.size() > 9 && unitVersion.find("**", 9) != std::string::npos) return true;
        const std::string& ev = e.version;
        // Comparing the major letter alone is more lenient. List 17 ends the C versions of
        // ZVR300103 at C2, so "ZVR300103 C3" is accepted here through C0 but refused by the whole
        // comparison.
        if (majorOnly) {
            if (!ev.empty() && !version.empty() && ev.front() == version.front()) return true;
        } else if (ev == version) {
            return true;
        }
    }
    return false;
}

// The result of VersionOfUnit is left aside on purpose of the flow: a null unit yields an empty
// text, which the text overload refuses while checking is on and accepts while it is off.
bool CVersionDB::IsCompatibleSW(unsigned listId, CQelFeVersionInfo* unit) const {
    std::string version;
    VersionOfUnit(unit, version);
    return IsCompatibleSW(listId, version);
}

// An FE that cannot be found returns false before the settings are looked at, so this holds even
// with version checking switched off.
bool CVersionDB::IsCompatibleSW(unsigned listId, unsigned fe, CQel* model) const {
    std::string version;
    if (!VersionOfFe(fe, model, version)) return false;
    return IsCompatibleSW(listId, version);
}

// Gives the full text, code and version, of the last entry in table order for the unit's code. In
// list 17, "ZVR300102 B1" gives "ZVR300102 G2". Nothing here compares versions, so the newest
// version of a code has to be listed last. In a list with star entries the answer can itself end
// in a star, such as "ZVR300102 G*" from list 1.
std::string CVersionDB::GetLastVersion(unsigned listId, const std::string& unitVersion) const {
    // A bare nine-character code or anything shorter carries no version, so it gets an empty
    // answer. GetLastVersion2 is the one that takes a bare code.
    if (unitVersion.size() <= 9) return {};
    const VersionList* list = FindList(listId);
    if (!list || list->entries.empty()) return {};
    const std::string code = ProductCodeOf(unitVersion);
    const VersionEntry* last = nullptr;
    for (const auto& e : list->entries)
        if (e.code == code) last = &e;
    // A code the list does not know gets the list's very last entry, which then names a different
    // product code than the unit's. In list 17 that is "ZVR300103 G2".
    return last ? last->text : list->entries.back().text;
}

// A null unit leaves the text empty, and the length check in the text overload turns that into an
// empty answer.
std::string CVersionDB::GetLastVersion(unsigned listId, CQelFeVersionInfo* unit) const {
    std::string version;
    VersionOfUnit(unit, version);
    return GetLastVersion(listId, version);
}

// An empty answer can mean that the FE was not found, that its text was too short, or that the
// list is unknown or empty.
std::string CVersionDB::GetLastVersion(unsigned listId, unsigned fe, CQel* model) const {
    std::string version;
    if (!VersionOfFe(fe, model, version)) return {};
    return GetLastVersion(listId, version);
}

// Takes a product code with or without a version behind it and returns only the version half:
// "ZVR300102" in list 17 gives "G2". An unknown code gives an empty string, with no fallback to
// the end of the list as in GetLastVersion.
std::string CVersionDB::GetLastVersion2(unsigned listId, const std::string& productCode) const {
    // Nine characters, the length of the codes in the table, is the shortest text that goes on to
    // the search.
    if (productCode.size() <= 8) return {};
    const VersionList* list = FindList(listId);
    if (!list) return {};
    const std::string code = ProductCodeOf(productCode);
    const VersionEntry* last = nullptr;
    for (const auto& e : list->entries)
        if (e.code == code) last = &e;
    return last ? last->version : std::string();
}
