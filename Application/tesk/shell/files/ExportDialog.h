// "Export File...": the save dialog every table window uses, and the small interface through which
// it asks the window to write its rows (TAB-separated .txt or comma-separated .csv).
#pragma once
#include <string>

class CQelFile;
class QWidget;

class CFioExporterIf {
public:
    virtual ~CFioExporterIf() = default;
    // extension: the chosen file's, without the dot.
    virtual bool Export(CQelFile& file, const std::string& extension) = 0;
};

// Forwards to a window's own Export(CQelFile&, extension).
template <class View>
class CFioExporter : public CFioExporterIf {
public:
    explicit CFioExporter(View* view) : m_pView(view) {}
    bool Export(CQelFile& file, const std::string& extension) override {
        return m_pView ? m_pView->Export(file, extension) : false;
    }

private:
    View* m_pView;
};

class CFioExportDialog {
public:
    CFioExportDialog(CFioExporterIf* exporter, std::string title, QWidget* parent, const char* okText = nullptr,
                     const char* cancelText = nullptr);
    // 1 when the file was written; 2 when cancelled or the export failed (no partial file is left).
    int DoModal();
    const std::string& GetPathName() const { return m_strPath; }

    // The extension of a file name (without the dot; empty when it has none).
    static std::string ExtensionOf(const std::string& path);
    // Writes the exporter's rows to path through a temporary file; 1 or 2 as DoModal.
    int ExportTo(const std::string& path);

private:
    CFioExporterIf* m_pExporter;
    std::string m_strTitle;
    QWidget* m_pParent;
    const char* m_pOkText;
    const char* m_pCancelText;
    std::string m_strPath;
};
