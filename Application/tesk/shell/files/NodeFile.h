// The node file (.nod): a 1250-byte text header followed by the model's body.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "shell/app/HelpTopics.h"
#include "shell/files/FileFramework.h"

class CQel;

constexpr long RESULT_NODEFILE_CONVERTED = 0x01640401;
constexpr long RESULT_NODEFILE_DECLINED = static_cast<long>(static_cast<std::int32_t>(0x81640402u));

namespace tesk {
constexpr std::size_t kNodeFileHeaderSize = 1250;
inline const char* kNodeFileCreator = "DravoNodeManager";
inline const char* kNodeFileFormat = "01.20.000";
inline const char* kNodeFileKind = "NodeFile";
}  // namespace tesk

class CFioFileHeader : public CBaseFioFileHeader {
public:
    // Field offsets and widths of the header.
    struct Field {
        std::size_t offset, width;
    };
    static constexpr Field kHeaderSize{0, 6}, kFormatVersion{6, 10}, kCreator{16, 17}, kGroupName{33, 81},
        kSiteName{114, 81}, kNodeName{195, 81}, kFamilyType{276, 81}, kReserved{357, 81}, kNodeType{438, 81},
        kBusAddress{519, 5}, kLmpAddress{524, 5}, kProgramName{529, 81}, kFileKind{610, 81},
        kVariableType{691, 5}, kVariable{696, 128}, kCreationDate{824, 9}, kNodeVersion{914, 81},
        kUserComment{995, 255};

    CFioFileHeader(const std::string& fileKind, const std::string& formatVersion);

    bool CopyFrom(const std::uint8_t* image) override;
    const std::uint8_t* GetData() const override { return m_image.data(); }
    bool Describe(std::string& text) override;
    std::size_t GetSize() const override { return m_image.size(); }

    virtual bool IsOwnFile() const;
    virtual std::string GetFileKind() const { return Get(kFileKind); }
    virtual std::string GetFormatVersion() const { return tesk::kNodeFileFormat; }

    // Copies the identity of the model's network element; false at the first getter that fails.
    bool FillFromModel(CQel* model);
    void SetCurrentFormatVersion();
    std::string GetFileFormatVersion() const { return Get(kFormatVersion); }
    std::string GetNodeType() const { return Get(kNodeType); }
    std::string GetNodeVersion() const { return Get(kNodeVersion); }
    std::string GetUserComment() const { return Get(kUserComment); }
    void SetUserComment(const std::string& comment) { Set(kUserComment, comment); }

    // The text of a field up to its first NUL.
    std::string Get(Field f) const;
    // At most width - 1 characters; the rest of the field is zeroed.
    void Set(Field f, const std::string& text);

protected:
    std::uint8_t* MutableData() override { return m_image.data(); }

private:
    std::array<std::uint8_t, tesk::kNodeFileHeaderSize> m_image{};
};

class CFioFile : public CBaseFioFile {
public:
    explicit CFioFile(CQel* model);

    bool Verify(CQelFile& file) override;
    bool ReadHeader(CQelFile& file) override;
    CBaseFioFileHeader* GetHeader() override { return &m_header; }
    CFioFileHeader& Header() { return m_header; }

    virtual long ReadBody(CQelFile& file, const std::string& path) = 0;
    virtual bool WriteBody(CQelFile& file, const std::string& path) = 0;
    virtual std::string GetFileKind() = 0;

    // Runs the open dialog, then reads the chosen file into the model; path gets the chosen path.
    bool OpenWithDialog(CBaseFioFileDialogParam& params, std::string& path);
    // Reads a known file (recent-file list) into the model; the creator tag is checked here too.
    bool Open(const std::string& path);
    // Writes the model to path through a temporary file that replaces path only when complete.
    bool Save(const std::string& path);
    // The result of the last open (RESULT_NODEFILE_CONVERTED after an accepted older file).
    long LastOpenResult() const { return m_lastOpen; }

protected:
    bool ReadFile(const std::string& path, bool checkCreator);

    CFioFileHeader m_header;
    CQel* m_pModel;
    long m_lastOpen = 0;
};

// -1 when version is an older node-file format than current, 1 when newer, 0 when they are
// equal or either is not a format version.
int CompareFormatVersions(const std::string& version, const std::string& current);

class CFioFileNode : public CFioFile {
public:
    explicit CFioFileNode(CQel* model) : CFioFile(model) {}

    long ReadBody(CQelFile& file, const std::string& path) override;
    bool WriteBody(CQelFile& file, const std::string& path) override;
    std::string GetFileKind() override { return tesk::kNodeFileKind; }
    std::string GetDefaultExt() override { return "*.nod"; }
    std::string GetFilter() override { return "Node Files (*.nod)|*.nod|All Files (*.*)|*.*||"; }
    std::string GetFormatVersion() const { return tesk::kNodeFileFormat; }
    // The model mirrors a connected node: what it has not read is written without a value.
    void SetMirrorsNode(bool on) { m_bMirrorsNode = on; }

private:
    bool m_bMirrorsNode = false;
};

// The node-file dialog: the header description while browsing, the user comment when saving.
class CFioFileDialog : public CBaseFioFileDialog {
public:
    CFioFileDialog(CBaseFioFileDialogParam& params, CFioFile& file) : CBaseFioFileDialog(params, file) {}
    std::string GetOpenOkText() override { return {}; }
    std::string GetOpenCancelText() override { return {}; }
    std::string GetOpenTitle() override { return "Open a node file"; }
    std::string GetSaveOkText() override { return "Save a node file"; }
    std::string GetSaveCancelText() override { return {}; }
    std::string GetSaveTitle() override { return "Save a node file"; }
    int GetTemplateId() override { return IsOpenMode() ? 6551 : 6552; }
    unsigned GetHelpContext() override { return tesk::help::kNodeFiles; }
    std::string InitControls(CBaseFioFileHeader* header) override;
    bool ShowHeader(CBaseFioFileHeader& header) override;
    void StoreControls(const std::string& panelText) override;
};

class CFioFileSoftwareImageDialog : public CBaseFioFileDialog {
public:
    using CBaseFioFileDialog::CBaseFioFileDialog;
    std::string GetOpenOkText() override { return "Download"; }
    std::string GetOpenCancelText() override { return {}; }
    std::string GetOpenTitle() override { return "Download a Software file"; }
    std::string GetSaveOkText() override { return {}; }
    std::string GetSaveCancelText() override { return {}; }
    std::string GetSaveTitle() override { return {}; }
    int GetTemplateId() override { return 6623; }
    unsigned GetHelpContext() override { return tesk::help::kSoftware; }
};
