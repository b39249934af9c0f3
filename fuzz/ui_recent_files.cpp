// The recent-file list as the settings hold it: up to 16 stored values (the input split at NULs)
// loaded at any capacity, shown as menu entries, added to, saved and loaded again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/SettingsStore.h"
#include "ui/RecentFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int capacity = data[0] % 18;  // below 1 and above 16 too
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    base::MemorySettingsStore store;
    const std::string key = "Software\\Vantor\\Recent File List";
    std::size_t at = 0;
    for (int i = 1; i <= 16 && at <= text.size(); ++i) {
        std::size_t end = text.find('\0', at);
        if (end == std::string::npos) end = text.size();
        store.writeString(base::Scope::CurrentUser, key, "File" + std::to_string(i),
                          text.substr(at, end - at));
        at = end + 1;
    }
    fw::RecentFileList list(store, key, capacity);
    list.load();
    if (list.size() > list.capacity()) __builtin_trap();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).empty()) __builtin_trap();
        for (int k = 0; k < i; ++k)
            if (list.at(k) == list.at(i)) __builtin_trap();
    }
    const auto items = list.menuItems();
    if (items.size() != static_cast<std::size_t>(list.size() ? list.size() : 1)) __builtin_trap();
    for (int i = 0; i < list.size(); ++i)
        if (list.indexOfCommand(fw::kFirstRecentFileCommand + i) != i) __builtin_trap();
    if (list.size() > 0) list.add(list.at(list.size() - 1));
    list.add(text.substr(0, text.find('\0')));
    if (list.size() > list.capacity()) __builtin_trap();
    list.save();
    fw::RecentFileList again(store, key, capacity);
    again.load();
    if (again.files() != list.files()) __builtin_trap();
    return 0;
}
