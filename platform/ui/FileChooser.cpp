#include "ui/FileChooser.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <cctype>

#include "base/SettingsStore.h"
#include "ui/Text.h"

namespace fw {

namespace {

// Each kind's last folder, one value per kind ("Other" for dialogs of no kind).
const char* const kFoldersKey = "Software\\Dravo Quandel Networks\\Vantor Manager\\File Dialogs";

std::string valueName(const std::string& kind) {
    return kind.empty() ? std::string("Other") : kind;
}

}  // namespace

std::string FileChooser::kindOf(const std::string& defaultExt, const std::string& filter) {
    std::string ext = defaultExt;
    if (ext.empty()) {
        // "Desc|*.a;*.b|..." : the first pattern of the first filter.
        const auto bar = filter.find('|');
        if (bar != std::string::npos) {
            const auto end = filter.find_first_of(";|", bar + 1);
            ext = filter.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
        }
    }
    if (ext.rfind("*.", 0) == 0) ext.erase(0, 2);
    if (ext.rfind('.', 0) == 0) ext.erase(0, 1);
    if (ext == "*") ext.clear();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

QString FileChooser::lastFolder(const std::string& kind) {
    const auto kept = base::settings().readString(base::Scope::CurrentUser, kFoldersKey, valueName(kind));
    if (!kept || kept->empty()) return {};
    const QString folder = toQ(*kept);
    return QFileInfo(folder).isDir() ? folder : QString();
}

void FileChooser::setLastFolder(const std::string& kind, const QString& folder) {
    if (folder.isEmpty())
        base::settings().remove(base::Scope::CurrentUser, kFoldersKey, valueName(kind));
    else
        base::settings().writeString(base::Scope::CurrentUser, kFoldersKey, valueName(kind), fromQ(folder));
}

FileChooser::FileChooser(QWidget* parent, const QString& title, const std::string& initialPath,
                         const std::string& kind)
    : QFileDialog(parent, title), m_kind(kind) {
    // Qt's own dialog everywhere: it behaves the same offscreen and on every desktop.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setViewMode(QFileDialog::Detail);
    const QString given = toQ(initialPath);
    const QFileInfo info(given);
    const bool bareName = !given.isEmpty() && !given.contains(QLatin1Char('/'));
    if (!given.isEmpty() && !bareName && info.isDir()) {
        setDirectory(given);
    } else {
        if (bareName || given.isEmpty()) {
            // Never the program's working folder: the user's last of this kind, else home.
            const QString last = lastFolder(m_kind);
            setDirectory(last.isEmpty() ? QDir::homePath() : last);
        } else {
            setDirectory(info.absolutePath());
        }
        if (!given.isEmpty()) selectFile(info.fileName());
    }
}

void FileChooser::accept() {
    // A folder is somewhere to go, never the file. Qt's own check misses a typed folder name, which
    // it first turns into a file name with the default extension.
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QString typed = name ? name->text().trimmed() : QString();
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/"))) typed = QDir::homePath() + typed.mid(1);
    const QStringList files = selectedFiles();
    const QString folder = !typed.isEmpty() ? directory().absoluteFilePath(typed)
                           : !files.isEmpty() ? files.front()
                                              : QString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        setDirectory(QDir::cleanPath(folder));
        if (name) {
            name->clear();
            // The name's completion list would stay open, empty, over the file type box.
            if (QCompleter* c = name->completer(); c && c->popup()) c->popup()->hide();
        }
        return;
    }
    if (files.isEmpty()) return;
    if (!acceptFile(files.front())) return;
    QFileDialog::accept();
}

void FileChooser::done(int result) {
    if (result == QDialog::Accepted && !selectedFiles().isEmpty())
        setLastFolder(m_kind, QFileInfo(selectedFiles().front()).absolutePath());
    QFileDialog::done(result);
}

void FileChooser::showEvent(QShowEvent* e) {
    widenColumns();
    QFileDialog::showEvent(e);
}

void FileChooser::widenColumns() {
    auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree) return;
    QHeaderView* header = tree->header();
    // What the list shows in each column at its widest, in the forms the file list writes them.
    const QLocale locale = QLocale::system();
    QStringList sizes, dates;
    for (int power = 0; power <= 4; ++power)
        sizes << locale.formattedDataSize(power == 0 ? 1023 : static_cast<qint64>(1023.99 * double(Q_INT64_C(1) << (10 * power))));
    for (int month = 1; month <= 12; ++month)
        dates << locale.toString(QDateTime(QDate(2026, month, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
    const QStringList samples[] = {
        {QString(40, QLatin1Char('n'))},
        sizes,
        {QStringLiteral("Folder"), QStringLiteral("xlsx File")},
        dates,
    };
    const QFontMetrics cell(tree->font());
    const QFontMetrics head(header->font());
    // Room for the cell's margins, and in the heading for the sort mark beside the title.
    const int cellPad = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 8;
    const int headPad = 2 * tree->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                        tree->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 8;
    int total = 0;
    for (int c = 0; c < header->count() && c < 4; ++c) {
        int need = head.horizontalAdvance(tree->model() ? tree->model()->headerData(c, Qt::Horizontal).toString()
                                                        : QString()) +
                   headPad;
        for (const QString& s : samples[c]) need = std::max(need, cell.horizontalAdvance(s) + cellPad);
        if (c == 0) need += tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree) + 4;
        if (header->sectionSize(c) < need) header->resizeSection(c, need);
        total += header->sectionSize(c);
    }
    // The dialog wide enough for the whole list beside the places bar.
    int side = 0;
    if (auto* bar = findChild<QWidget*>(QStringLiteral("sidebar"))) side = bar->width();
    const int wanted = total + side + 60;
    if (width() < wanted) resize(wanted, std::max(height(), 460));
}

}  // namespace fw
