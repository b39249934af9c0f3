// Any answer bytes decode as typed items or fail with a status; the unit list's item header and
// records read only inside the answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "NodeInterface.h"
#include "SarnInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text;
    int status = 1;
    const bool ok = sirelo::DecodeTypedAnswer(data, size, text, status);
    if (!ok && status == 1) __builtin_trap();
    // Each payload byte prints as at most eleven characters (a 32-bit value and its blank per 4 bytes).
    if (text.size() > size * 11 + 16) __builtin_trap();
    try {
        int pos = 0;
        const int n = sirelo::CSarnInterface::ReadAnswerItem('1', data, static_cast<int>(size), pos);
        if (pos + n > static_cast<int>(size)) __builtin_trap();
        sirelo::VantorNodeInterface::ParseUnitList(data + pos, static_cast<std::size_t>(n),
                                                   [] { return std::string("Vantor 19"); });
    } catch (const sirelo::CTaskException&) {
    }
    return 0;
}
