// Files that begin with a fixed header (node files, software images): the file and header bases,
// the open/save dialog that shows the header of the file under the cursor, and shared file messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "NodeModel/QelFile.h"

class QWidget;

class CBaseFioFileHeader {
public:
    virtual ~CBaseFioFileHeader() = default;
    // Copies a whole raw image of GetSize() bytes in.
    virtual bool CopyFrom(const std::uint8_t* image) = 0;
    virtual const std::uint8_t* GetData() const = 0;
    // Appends one "label\tvalue\r\n" line per field.
    virtual bool Describe(std::string& text) = 0;
    virtual std::size_t GetSize() const = 0;
    // Reads exactly GetSize() bytes at the current position; a short read leaves the image as it was.
    virtual bool Read(CQelFile& file);
    virtual bool Write(CQelFile& file);

protected:
    virtual std::uint8_t* MutableData() = 0;
};

class CBaseFioFile {
public:
    virtual ~CBaseFioFile() = default;
    // The open file is a file of this kind.
    virtual bool Verify(CQelFile& file) = 0;
    virtual bool ReadHeader(CQelFile& file) = 0;
    virtual CBaseFioFileHeader* GetHeader() = 0;
    virtual std::string GetDefaultExt() = 0;
    // "Desc|pattern|...||"
    virtual std::string GetFilter() = 0;
    // A header of another file of the same kind replaces ours (same size only).
    bool CopyHeaderFrom(const CBaseFioFileHeader& source);
};

class CBaseFioFileDialogParam {
public:
    explicit CBaseFioFileDialogParam(QWidget* parent = nullptr) : m_pParent(parent) {}
    virtual ~CBaseFioFileDialogParam() = default;

    void SetOpenMode(int open) { m_nOpenMode = open; }
    int GetOpenMode() const { return m_nOpenMode; }
    void SetFileName(const std::string& name) { m_strFileName = name; }
    void SetTitle(const std::string& t) { m_strTitle = t; }
    void SetOkText(const std::string& t) { m_strOkText = t; }
    void SetCancelText(const std::string& t) { m_strCancelText = t; }
    // Null for an empty text.
    const char* GetFileName() const { return orNull(m_strFileName); }
    const char* GetTitle() const { return orNull(m_strTitle); }
    const char* GetOkText() const { return orNull(m_strOkText); }
    const char* GetCancelText() const { return orNull(m_strCancelText); }
    QWidget* GetParent() const { return m_pParent; }

private:
    static const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }
    int m_nOpenMode = 1;
    std::string m_strFileName;
    QWidget* m_pParent;
    std::string m_strTitle;
    std::string m_strOkText;
    std::string m_strCancelText;
};

class CFioFileSoftwareImageDialogParam : public CBaseFioFileDialogParam {
public:
    using CBaseFioFileDialogParam::CBaseFioFileDialogParam;
};

// The open or save dialog of a file kind. Under the Qt answerer it shows a Qt file dialog with a
// header panel beside it; under any other answerer (tests) it asks interaction().fileDialog and
// applies the same check on OK.
class CBaseFioFileDialog {
public:
    CBaseFioFileDialog(CBaseFioFileDialogParam& params, CBaseFioFile& file);
    virtual ~CBaseFioFileDialog() = default;

    virtual std::string GetOpenOkText() = 0;
    virtual std::string GetOpenCancelText() = 0;
    virtual std::string GetOpenTitle() = 0;
    virtual std::string GetSaveOkText() = 0;
    virtual std::string GetSaveCancelText() = 0;
    virtual std::string GetSaveTitle() = 0;
    virtual int GetTemplateId() = 0;
    virtual void EditHeader(CBaseFioFileHeader*) {}
    // The header panel's text at start (save mode: the comment to edit).
    virtual std::string InitControls(CBaseFioFileHeader* header) { return {}; }
    // Fills the panel text; false (and a cleared, disabled panel) when the header is not shown.
    virtual bool ShowHeader(CBaseFioFileHeader& header);
    virtual void ClearHeader();
    // Save mode, OK pressed: the panel's text goes back to the header.
    virtual void StoreControls(const std::string& panelText) {}
    // The page its Help button and F1 open; 0 for none.
    virtual unsigned GetHelpContext() { return 0; }

    // 1 when the user chose a file (GetPathName then gives it), 2 when cancelled.
    int RunModal();
    void PrepareOfn();
    const std::string& GetPathName() const { return m_strPath; }

    // The header of the file at path is of our kind (save mode: always true); updates the panel.
    bool CheckSelectedFile(const std::string& path);
    // OK on path: true accepts; in open mode a failed check shows message 6500 and keeps the dialog.
    bool OnFileNameOK(const std::string& path);

    bool IsOpenMode() const { return m_params.GetOpenMode() == 1; }
    const std::string& PanelText() const { return m_strPanel; }
    bool PanelEnabled() const { return m_bPanelEnabled; }
    CBaseFioFileDialogParam& Params() { return m_params; }

protected:
    CBaseFioFileDialogParam& m_params;
    CBaseFioFile& m_file;
    std::string m_strPanel;
    bool m_bPanelEnabled = true;

private:
    int RunQt();
    std::string m_strPath;
    std::string m_strFilter;
};

// Loads string id, puts path (and text) into it, shows a warning box.
void ShowFileMessage(unsigned id, const std::string& path);
void ShowFileMessage2(unsigned id, const std::string& path, const std::string& text);
std::string FioString(unsigned id);
// Zeroes n + 1 bytes of dst, then copies at most n characters of text.
void CopyToFixedField(char* dst, const std::string& text, std::size_t n);
