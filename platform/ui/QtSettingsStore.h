// The settings store of the program: INI files under the XDG config folders (QSettings).
#pragma once
#include <QString>
#include <memory>
#include <mutex>

#include "base/SettingsStore.h"

class QSettings;

namespace fw {

class QtSettingsStore final : public base::SettingsStore {
public:
    // The user file is <XDG config home>/<organisation>/<application>.ini; the machine file is the
    // same under the first system config folder (/etc/xdg), normally read-only.
    QtSettingsStore(const QString& organisation, const QString& application);
    // Explicit files (tests, portable use).
    QtSettingsStore(const QString& userFile, const QString& machineFile, bool);
    ~QtSettingsStore() override;

    std::optional<std::string> readString(base::Scope s, const std::string& key,
                                          const std::string& name) override;
    std::optional<std::uint32_t> readDword(base::Scope s, const std::string& key,
                                           const std::string& name) override;
    bool writeString(base::Scope s, const std::string& key, const std::string& name,
                     const std::string& v) override;
    bool writeDword(base::Scope s, const std::string& key, const std::string& name, std::uint32_t v) override;
    bool remove(base::Scope s, const std::string& key, const std::string& name) override;

    QString fileName(base::Scope s) const;

private:
    QSettings& settingsFor(base::Scope s);
    std::optional<QString> readRaw(base::Scope s, const std::string& key, const std::string& name);
    bool writeRaw(base::Scope s, const std::string& key, const std::string& name, const QString& v);

    std::mutex m_mutex;
    std::unique_ptr<QSettings> m_user;
    std::unique_ptr<QSettings> m_machine;
};

}  // namespace fw
