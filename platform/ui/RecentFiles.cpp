/*
 * Keeps a bounded list of distinct paths in memory, newest first, and turns it into numbered menu
 * entries. Loading and saving are separate explicit steps: adding or removing a path changes only
 * memory until save is called. Positions in the list determine the stored value names, the menu
 * numbers and the command ids alike.
 */
#include "ui/RecentFiles.h"

#include <algorithm>

#include "ui/Interaction.h"

namespace fw {

RecentFileList::RecentFileList(base::SettingsStore& store, std::string key, int size)
    : m_store(store), m_key(std::move(key)), m_capacity(std::clamp(size, 1, 16)) {}

void RecentFileList::load() {
    m_files.clear();
    for (int i = 1; i <= m_capacity; ++i) {
        auto v = m_store.readString(base::Scope::CurrentUser, m_key, "File" + std::to_string(i));
        // Gaps and duplicates in a hand-edited file are skipped.
        if (v && !v->empty() && std::find(m_files.begin(), m_files.end(), *v) == m_files.end())
            m_files.push_back(*v);
    }
}

bool RecentFileList::save() const {
    bool ok = true;
    // Runs over the full capacity so that slots left from a longer list disappear: with capacity 4
    // and two paths, File1 and File2 are written, File3 and File4 removed.
    for (int i = 1; i <= m_capacity; ++i) {
        const std::string name = "File" + std::to_string(i);
        // The write stands before "&& ok", so one failure doesn't stop the later entries from
        // being written. Removal results are ignored because an already absent slot also returns
        // false.
        if (i <= size())
            ok = m_store.writeString(base::Scope::CurrentUser, m_key, name, at(i - 1)) && ok;
        else
            m_store.remove(base::Scope::CurrentUser, m_key, name);
    }
    return ok;
}

void RecentFileList::add(std::string path) {
    if (path.empty()) return;
    // Dropping an equal path first moves a reopened file to the front instead of listing it twice.
    m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
    m_files.insert(m_files.begin(), std::move(path));
    if (size() > m_capacity) m_files.resize(static_cast<std::size_t>(m_capacity));
}

void RecentFileList::remove(int index) {
    if (index >= 0 && index < size()) m_files.erase(m_files.begin() + index);
}

std::vector<MenuItem> RecentFileList::menuItems() const {
    std::vector<MenuItem> items;
    if (m_files.empty()) {
        items.push_back(MenuItem::command(kFirstRecentFileCommand, "Recent File"));
        return items;
    }
    for (int i = 0; i < size(); ++i) {
        const std::string& p = at(i);
        const auto slash = p.find_last_of("/\\");
        std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
        // A literal '&' would become a mnemonic.
        std::string shown;
        for (char c : name) {
            if (c == '&') shown += '&';
            shown += c;
        }
        // Index 2 gets id 0xE112 and a label starting "&3 ", which indexOfCommand maps back to 2.
        items.push_back(
            MenuItem::command(kFirstRecentFileCommand + i, "&" + std::to_string(i + 1) + " " + shown));
    }
    return items;
}

int RecentFileList::indexOfCommand(int id) const {
    const int i = id - kFirstRecentFileCommand;
    return i >= 0 && i < size() ? i : -1;
}

int askSaveModifiedQuestion(const std::string& title) {
    return interaction().message("Save changes to " + title + "?", kYesNoCancel | kIconExclamation);
}

}  // namespace fw
