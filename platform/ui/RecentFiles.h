// The recent-file list: a few paths, newest first, kept in the settings store, shown as menu
// entries with the framework's command ids.
#pragma once
#include <string>
#include <vector>

#include "base/SettingsStore.h"
#include "ui/Commands.h"

namespace fw {

constexpr int kFirstRecentFileCommand = 0xE110;  // the first recent-file menu entry

class RecentFileList {
public:
    // key: the registry-style key whose values "File1".."FileN" hold the list.
    RecentFileList(base::SettingsStore& store, std::string key, int size = 4);

    void load();
    bool save() const;
    // Taken by value: the path may be one of the list's own entries.
    void add(std::string path);
    void remove(int index);
    int size() const { return static_cast<int>(m_files.size()); }
    int capacity() const { return m_capacity; }
    const std::string& at(int index) const { return m_files.at(static_cast<std::size_t>(index)); }
    const std::vector<std::string>& files() const { return m_files; }
    // "&1 name.nod" ... for kFirstRecentFileCommand + i; a placeholder entry when empty.
    std::vector<MenuItem> menuItems() const;
    // The index of a command id, -1 when it is not one of ours.
    int indexOfCommand(int id) const;

private:
    base::SettingsStore& m_store;
    std::string m_key;
    int m_capacity;
    std::vector<std::string> m_files;
};

// "Save changes to <title>?" (Yes/No/Cancel); returns the answer.
int askSaveModifiedQuestion(const std::string& title);

// The framework's save-changes question for a document about to close: Yes saves (and a failed
// save keeps the document open), No discards, Cancel keeps it open. True when it may close.
template <class SaveFn>
bool askSaveModified(bool modified, const std::string& title, SaveFn&& save) {
    if (!modified) return true;
    switch (askSaveModifiedQuestion(title)) {
        case 6:
            return save();  // Yes
        case 7:
            return true;  // No
        default:
            return false;  // Cancel
    }
}

}  // namespace fw
