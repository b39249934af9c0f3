/*
 * Reads one software image file by path, opening it anew for each check or header read. The text
 * getters go through ReadPropery, which loads the header once and keeps it in m_block until
 * SetFileName names another file. Check is separate: no getter verifies the CRC.
 */
#include "SwmSoftwareFile.h"

#include <cstdio>
#include <cstring>

#include "NodeModel/QelFile.h"

namespace {

// The file open for reading for the life of one call.
class OpenFile {
public:
    // m_f must stay declared before m_file, because members are initialised in declaration order
    // and m_file takes the handle.
    explicit OpenFile(const std::string& path) : m_f(std::fopen(path.c_str(), "rb")), m_file(m_f) {}
    ~OpenFile() {
        if (m_f) std::fclose(m_f);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    explicit operator bool() const { return m_f != nullptr; }
    CQelFile& file() { return m_file; }

private:
    std::FILE* m_f;
    CQelStdFile m_file;
};

}  // namespace

int CSwmSoftwareFile::SetFileName(const std::string& path) {
    m_path = path;
    // Makes the next getter read the new file; the old header left in m_block can't be reached
    // before that succeeds.
    m_read = 0;
    return 1;
}

int CSwmSoftwareFile::Check() {
    OpenFile f(m_path);
    return f && SwImageCheckCrc(f.file()) ? 1 : 0;
}

// Only success is remembered, so a failed read is tried again on the next call.
int CSwmSoftwareFile::ReadPropery() {
    if (m_read) return 1;
    OpenFile f(m_path);
    if (!f || !SwImageReadHeader(f.file(), m_block)) return 0;
    m_read = 1;
    return 1;
}

int CSwmSoftwareFile::text(SwImageField field, std::string& s) {
    if (!ReadPropery()) return 0;
    s = SwImageText(m_block, field);
    return 1;
}

int CSwmSoftwareFile::GetImageVersionString(std::string& s) {
    if (!ReadPropery()) return 0;
    std::int32_t v;
    // SwImageReadHeader has already put this word in host order. It is shown as signed: file bytes
    // 00 00 01 02 give "258", FF FF FF FF give "-1".
    std::memcpy(&v, m_block.data() + 4, sizeof v);
    s = std::to_string(v);
    return 1;
}

int CSwmSoftwareFile::GetBinaryName(std::string& s) {
    return text(swimage::kOriginalFileName, s);
}
int CSwmSoftwareFile::GetProgramIDString(std::string& s) {
    return text(swimage::kProgramId, s);
}
int CSwmSoftwareFile::GetLanguageString(std::string& s) {
    return text(swimage::kLanguage, s);
}
int CSwmSoftwareFile::GetSoftwareVersionString(std::string& s) {
    return text(swimage::kSoftwareVersion, s);
}
int CSwmSoftwareFile::GetReleaseDateString(std::string& s) {
    if (!ReadPropery()) return 0;
    // The program's date form (base/DateTimeText.h): day-month-year.
    s = SwImageText(m_block, swimage::kReleaseDay) + "-" + SwImageText(m_block, swimage::kReleaseMonth) + "-" +
        SwImageText(m_block, swimage::kReleaseYear);
    return 1;
}
int CSwmSoftwareFile::GetNETypeString(std::string& s) {
    return text(swimage::kNeType, s);
}
int CSwmSoftwareFile::GetHWTypeString(std::string& s) {
    return text(swimage::kHwType, s);
}
int CSwmSoftwareFile::GetDefaultUL(std::string& s) {
    return text(swimage::kUserLabel, s);
}
