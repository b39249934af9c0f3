// The software image file kind of the open dialog: checks the CRC and shows the image header.
#pragma once
#include <string>

#include "shell/files/FileFramework.h"
#include "SoftwareImageFormat.h"

class CFioFileSoftwareImageHeader : public CBaseFioFileHeader {
public:
    bool CopyFrom(const std::uint8_t* image) override;
    const std::uint8_t* GetData() const override { return m_image.data(); }
    bool Describe(std::string& text) override;
    std::size_t GetSize() const override { return kSwImageHeaderSize; }
    // 200 bytes at the current position; the first two words are kept in host order.
    bool Read(CQelFile& file) override;
    bool Write(CQelFile& file) override;
    bool IsValid() const { return m_bValid; }

protected:
    std::uint8_t* MutableData() override { return m_image.data(); }

private:
    bool m_bValid = false;
    SwImageHeaderBytes m_image{};
};

class CFioFileSoftwareImage : public CBaseFioFile {
public:
    bool Verify(CQelFile& file) override;
    bool ReadHeader(CQelFile& file) override;
    CBaseFioFileHeader* GetHeader() override { return &m_header; }
    CFioFileSoftwareImageHeader& Header() { return m_header; }
    std::string GetDefaultExt() override { return "*.bin"; }
    std::string GetFilter() override {
        return "Software Files (*.bin;*.pkz)|*.bin;*.pkz|All Files (*.*)|*.*||";
    }

    // The CRC check and the header read of the file.
    bool Check(CQelFile& file) { return SwImageCheckCrc(file); }
    bool ReadPropery(CQelFile& file);

    // The open dialog for a download; true and the chosen path on OK.
    bool BrowseForImage(CFioFileSoftwareImageDialogParam& params, std::string& path);

private:
    CFioFileSoftwareImageHeader m_header;
};
