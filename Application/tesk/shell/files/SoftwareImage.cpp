/*
 * Checks a software image file and keeps its header for display. ReadHeader goes through
 * ReadPropery into CopyFrom, which stores the bytes and sets the valid flag that Describe passes
 * on. Verify runs just the CRC check and leaves the stored header alone.
 */
#include "shell/files/SoftwareImage.h"

#include <cstring>

#include "NodeModel/QelFile.h"
#include "shell/files/NodeFile.h"
#include "ui/Interaction.h"


bool CFioFileSoftwareImageHeader::CopyFrom(const std::uint8_t* image) {
    if (!image) return false;
    // The caller must supply at least 200 bytes, as no length is passed.
    std::memcpy(m_image.data(), image, m_image.size());
    m_bValid = true;
    return true;
}

bool CFioFileSoftwareImageHeader::Describe(std::string& text) {
    text = SwImageDescribe(m_image, m_bValid);
    return true;
}

bool CFioFileSoftwareImageHeader::Read(CQelFile& file) {
    SwImageHeaderBytes raw{};
    // A short read leaves the previous header in place.
    if (file.Read(raw.data(), raw.size()) != raw.size()) return false;
    SwImageHeaderToHost(raw);
    m_image = raw;
    return true;
}

bool CFioFileSoftwareImageHeader::Write(CQelFile& file) {
    // Converts a copy, so m_image stays in host order.
    SwImageHeaderBytes raw = m_image;
    SwImageHeaderToFile(raw);
    return file.Write(raw.data(), raw.size());
}

bool CFioFileSoftwareImage::Verify(CQelFile& file) {
    fw::WaitCursor wait;
    return Check(file);
}

bool CFioFileSoftwareImage::ReadHeader(CQelFile& file) {
    return ReadPropery(file);
}

bool CFioFileSoftwareImage::ReadPropery(CQelFile& file) {
    SwImageHeaderBytes image{};
    if (!SwImageReadHeader(file, image)) return false;
    return m_header.CopyFrom(image.data());
}

bool CFioFileSoftwareImage::BrowseForImage(CFioFileSoftwareImageDialogParam& params, std::string& path) {
    params.SetOpenMode(1);
    CFioFileSoftwareImageDialog dlg(params, *this);
    // On any result but 1, path keeps its old value.
    if (dlg.RunModal() != 1) return false;
    path = dlg.GetPathName();
    return true;
}
