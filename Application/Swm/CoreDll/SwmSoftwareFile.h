// CSwmSoftwareFile: checks a software image file and reads the texts of its property block.
#pragma once
#include <string>

#include "SoftwareImageFormat.h"

class CSwmSoftwareFile {
public:
    CSwmSoftwareFile() = default;
    explicit CSwmSoftwareFile(const std::string& path) : m_path(path) {}

    int SetFileName(const std::string& path);
    // 1 when the file's CRC-32 matches its header, else 0.
    int Check();
    int ReadPropery();

    // Each 1 with the text, or 0 (text untouched) when the property block can't be read.
    int GetImageVersionString(std::string& s);
    int GetBinaryName(std::string& s);
    int GetProgramIDString(std::string& s);
    int GetLanguageString(std::string& s);
    int GetSoftwareVersionString(std::string& s);
    int GetReleaseDateString(std::string& s);
    int GetNETypeString(std::string& s);
    int GetHWTypeString(std::string& s);
    int GetDefaultUL(std::string& s);

private:
    int text(SwImageField f, std::string& s);

    std::string m_path;
    int m_read = 0;
    SwImageHeaderBytes m_block{};
};
