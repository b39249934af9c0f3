/*
 * Reads and writes string and 32-bit values in two INI files, one for the machine scope and one
 * for every other scope. Public reads, writes and removals take the mutex first, then go through
 * private helpers that choose the file and build the entry name. Numbers and strings share one
 * text format, told apart by a prefix, so each reader rejects or unwraps what the other kind of
 * write produced. Each change is synced to disk before the call returns, and its result reflects
 * the status after that sync.
 */
#include "ui/QtSettingsStore.h"

#include <QSettings>
#include <QStandardPaths>

#include "ui/Text.h"

namespace fw {

namespace {

// Registry-style key and value name -> one QSettings key. Backslashes separate sub-keys; slashes in
// a value name would start a sub-key, so they are escaped.
QString settingsKey(const std::string& key, const std::string& name) {
    // For example, key "Software\App\" with name "a/b" gives "Software/App/a%2Fb". Trailing
    // separators are cut so that joining never produces an empty path segment.
    QString k = toQ(key);
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (k.endsWith(QLatin1Char('/'))) k.chop(1);
    QString n = toQ(name);
    n.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    n.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    // With an empty key the value sits at the top level, without a leading slash.
    return k.isEmpty() ? n : k + QLatin1Char('/') + n;
}

// INI files keep no types: numbers are written as "dword:xxxxxxxx" (as a registry export writes
// them), and a text that would look like one is marked "sz:".
const QString kDword = QStringLiteral("dword:");
const QString kSz = QStringLiteral("sz:");

}  // namespace

namespace {

// Worked out at construction from the XDG variables, not from QSettings' process-wide cache.
QString userIniPath(const QString& organisation, const QString& application) {
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return home + QLatin1Char('/') + organisation + QLatin1Char('/') + application + QStringLiteral(".ini");
}

QString machineIniPath(const QString& organisation, const QString& application) {
    // With only the user's folder in the list there is no second entry to take, so the fixed
    // system folder is used instead.
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The first entry is the user's folder; the system folders follow (/etc/xdg).
    const QString dir = all.size() > 1 ? all.at(1) : QStringLiteral("/etc/xdg");
    return dir + QLatin1Char('/') + organisation + QLatin1Char('/') + application + QStringLiteral(".ini");
}

}  // namespace

QtSettingsStore::QtSettingsStore(const QString& organisation, const QString& application)
    : QtSettingsStore(userIniPath(organisation, application), machineIniPath(organisation, application),
                      true) {}

// The unnamed bool is never read; it only makes this signature differ from the organisation and
// application constructor, which delegates here with finished paths.
QtSettingsStore::QtSettingsStore(const QString& userFile, const QString& machineFile, bool)
    : m_user(std::make_unique<QSettings>(userFile, QSettings::IniFormat)),
      m_machine(std::make_unique<QSettings>(machineFile, QSettings::IniFormat)) {}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
QtSettingsStore::~QtSettingsStore() = default;

QString QtSettingsStore::fileName(base::Scope s) const {
    return (s == base::Scope::Machine ? m_machine : m_user)->fileName();
}

QSettings& QtSettingsStore::settingsFor(base::Scope s) {
    return *(s == base::Scope::Machine ? m_machine : m_user);
}

// The caller must already hold m_mutex. It is not recursive, so locking again here would deadlock.
// An absent entry gives nullopt, which keeps it distinct from a stored empty text.
std::optional<QString> QtSettingsStore::readRaw(base::Scope s, const std::string& key,
                                                const std::string& name) {
    QSettings& q = settingsFor(s);
    const QString k = settingsKey(key, name);
    if (!q.contains(k)) return std::nullopt;
    return q.value(k).toString();
}

// Also runs under the caller's lock. Writability is checked before setValue, so a read-only file
// is refused without leaving a changed value in memory.
bool QtSettingsStore::writeRaw(base::Scope s, const std::string& key, const std::string& name,
                               const QString& v) {
    QSettings& q = settingsFor(s);
    if (!q.isWritable()) return false;
    q.setValue(settingsKey(key, name), v);
    // setValue alone only changes the cached state; the sync forces the file access, so that
    // status can report a failed write.
    q.sync();
    return q.status() == QSettings::NoError;
}

std::optional<std::string> QtSettingsStore::readString(base::Scope s, const std::string& key,
                                                       const std::string& name) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto raw = readRaw(s, key, name);
    if (!raw) return std::nullopt;
    if (raw->startsWith(kDword)) return std::nullopt;  // a number, not a text
    // Exactly one marker is removed, matching the single one writeString adds.
    if (raw->startsWith(kSz)) return fromQ(raw->mid(kSz.size()));
    return fromQ(*raw);
}

std::optional<std::uint32_t> QtSettingsStore::readDword(base::Scope s, const std::string& key,
                                                        const std::string& name) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto raw = readRaw(s, key, name);
    if (!raw || !raw->startsWith(kDword)) return std::nullopt;
    const QString hex = raw->mid(kDword.size());
    // Eight hex digits are the most a 32-bit value can have, so the narrowing cast below loses
    // nothing. A bare "dword:" is treated as no number.
    if (hex.isEmpty() || hex.size() > 8) return std::nullopt;
    bool ok = false;
    const qulonglong v = hex.toULongLong(&ok, 16);
    if (!ok) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

bool QtSettingsStore::writeString(base::Scope s, const std::string& key, const std::string& name,
                                  const std::string& v) {
    std::lock_guard<std::mutex> g(m_mutex);
    QString text = toQ(v);
    // A text "dword:5" is stored as "sz:dword:5" and "sz:x" as "sz:sz:x", so both read back
    // unchanged and neither is mistaken for a number.
    if (text.startsWith(kDword) || text.startsWith(kSz)) text.prepend(kSz);
    return writeRaw(s, key, name, text);
}

bool QtSettingsStore::writeDword(base::Scope s, const std::string& key, const std::string& name,
                                 std::uint32_t v) {
    std::lock_guard<std::mutex> g(m_mutex);
    // Zero-padded to eight digits: 255 becomes "dword:000000ff".
    return writeRaw(s, key, name, kDword + QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')));
}

bool QtSettingsStore::remove(base::Scope s, const std::string& key, const std::string& name) {
    std::lock_guard<std::mutex> g(m_mutex);
    QSettings& q = settingsFor(s);
    const QString k = settingsKey(key, name);
    // Removing an absent value returns false and leaves the file alone, so false does not always
    // mean a failed write.
    if (!q.contains(k)) return false;
    if (!q.isWritable()) return false;
    q.remove(k);
    q.sync();
    return q.status() == QSettings::NoError;
}

}  // namespace fw
