// Software image files: any bytes the user picks must be checked and described without reading
// outside the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NodeModel/QelFile.h"
#include "SoftwareImageFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CQelMemFile file(std::vector<std::uint8_t>(data, data + size));
    SwImageCheckCrc(file);
    SwImageHeaderBytes header{};
    const bool found = SwImageReadHeader(file, header);
    volatile std::size_t n = SwImageDescribe(header, found).size();
    (void)n;
    return 0;
}
