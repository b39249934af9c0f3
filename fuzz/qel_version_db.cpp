// The compatibility database's input: unit version texts as nodes and files give them, checked
// against every list, and release numbers compared.
#include <cstddef>
#include <cstdint>
#include <string>

#include "NodeModel/QelSettingsIF.h"
#include "NodeModel/ReleaseInfo.h"
#include "NodeModel/VersionDB.h"

namespace {
class Settings final : public CQelSettingsIF {
public:
    bool GetSwdlContinue() const override { return true; }
    bool GetVersionChecking() const override { return true; }
    bool GetVersionCheckingMajor() const override { return major; }
    bool major = false;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Settings settings;
    settings.major = data[0] & 1;
    CVersionDB db;
    db.SetRegistryInfo(&settings);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The text split in two makes the pair of release numbers.
    const std::string a = text.substr(0, text.size() / 2), b = text.substr(text.size() / 2);
    CVersionDB::ProductCodeOf(text);
    CVersionDB::VersionOf(text);
    for (const auto& list : db.GetLists()) {
        db.GetCompatibilityStatusOfText(list.id, text);
        db.IsCompatibleSW(list.id, text);
        db.GetLastVersion(list.id, text);
        db.GetLastVersion2(list.id, CVersionDB::ProductCodeOf(text));
    }
    const int ab = CQelReleaseInfo::CompareRNStrings(a, b), ba = CQelReleaseInfo::CompareRNStrings(b, a);
    // An order that isn't antisymmetric would sort the same release both before and after another.
    if (ab != -ba || CQelReleaseInfo::CompareRNStrings(a, a) != 0) __builtin_trap();
    return 0;
}
