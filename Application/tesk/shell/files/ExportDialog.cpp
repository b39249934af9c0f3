/*
 * Asks for a target path, lets an exporter write its rows there, and reports the outcome as 1 or
 * 2. DoModal runs the save dialog and hands the chosen path to ExportTo, which wraps an atomic
 * file for the exporter and commits only after the exporter returns true. The failures ExportTo
 * handles each end in an error box, while a cancelled dialog returns silently.
 */
#include "shell/files/ExportDialog.h"

#include <new>

#include "NodeModel/QelFile.h"
#include "base/AtomicFile.h"
#include "ui/Interaction.h"

namespace {
constexpr const char* kFilter = "Text (Tab delimited) (*.txt) |*.txt|CSV (Comma delimited) (*.csv) |*.csv||";  // 6700
constexpr const char* kDefaultExt = "txt";                                                                 // 6703
constexpr const char* kCannotCreate =
    "The selected export file can not be created (%s). It is an invalid file name or there is not enough space "
    "on the disk. Select a new file name and try again!";  // 6701
constexpr const char* kOutOfMemory =
    "Manager has run out of memory. Close any other applications and unnecessary documents in your system and "
    "try again.";  // 6702

void showError(const std::string& text, QWidget* parent) {
    fw::interaction().message(text, fw::kOk | fw::kIconError, 0, parent);
}

std::string withPath(const std::string& path) {
    std::string text = kCannotCreate;
    // Relies on kCannotCreate containing "%s": without it find gives npos and replace throws
    // std::out_of_range.
    text.replace(text.find("%s"), 2, path);
    return text;
}
}  // namespace

CFioExportDialog::CFioExportDialog(CFioExporterIf* exporter, std::string title, QWidget* parent, const char* okText,
                                   const char* cancelText)
    : m_pExporter(exporter), m_strTitle(std::move(title)), m_pParent(parent), m_pOkText(okText),
      m_pCancelText(cancelText) {}

std::string CFioExportDialog::ExtensionOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "/a.b/rows" gives an empty extension
    // while "/a.b/rows.csv" gives "csv".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

int CFioExportDialog::DoModal() {
    fw::FileRequest r;
    r.save = true;
    r.title = m_strTitle;
    r.filter = kFilter;
    r.defaultExt = kDefaultExt;
    r.parent = m_pParent;
    if (m_pOkText) r.okText = m_pOkText;
    if (m_pCancelText) r.cancelText = m_pCancelText;
    const auto chosen = fw::interaction().fileDialog(r);
    if (!chosen) return 2;
    return ExportTo(*chosen);
}

int CFioExportDialog::ExportTo(const std::string& path) {
    // Set before anything is written, so GetPathName also names the path of a failed export.
    m_strPath = path;
    fw::WaitCursor wait;
    base::AtomicFile out;
    if (!out.open(path)) {
        showError(withPath(path), m_pParent);
        return 2;
    }
    bool ok = false;
    try {
        CQelStdFile file(out.get());
        // A null exporter counts as a failed export. The wrapper is destroyed at the end of this
        // block, before commit or abandon runs.
        ok = m_pExporter && m_pExporter->Export(file, ExtensionOf(path));
    } catch (const std::bad_alloc&) {
        out.abandon();
        showError(kOutOfMemory, m_pParent);
        return 2;
    }
    if (!ok) {
        out.abandon();
        showError(withPath(path), m_pParent);
        return 2;
    }
    if (!out.commit()) {
        showError(withPath(path), m_pParent);
        return 2;
    }
    return 1;
}
