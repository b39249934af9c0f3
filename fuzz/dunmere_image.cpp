// Image files as the user picks them, through the software window's reader: the check and every
// property text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "SwmSoftwareFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/fuzz-dunmere-image-" + std::to_string(::getpid()) + ".bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    CSwmSoftwareFile file(path);
    file.Check();
    file.ReadPropery();
    std::string s;
    file.GetImageVersionString(s);
    file.GetBinaryName(s);
    file.GetProgramIDString(s);
    file.GetLanguageString(s);
    file.GetSoftwareVersionString(s);
    file.GetReleaseDateString(s);
    file.GetNETypeString(s);
    file.GetHWTypeString(s);
    file.GetDefaultUL(s);
    return 0;
}
