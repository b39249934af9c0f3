// Any script text compiles or fails with a recorded error; what compiles runs to an end within the
// step budget (no node attached, so commands end the run; waits pass on a fake clock).
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/ScrHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzscr::Rig rig;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CScrScripter& s = rig.scripter;
    s.AttachScript(text);
    s.AddALineInfoToLineRegister(0, static_cast<int>(size));
    const long r = s.CompileScript();
    int line = 0;
    std::string message;
    if (r != 0) {
        if (s.GetLastError(line, message) == 0) __builtin_trap();  // a failure always leaves its error
        return 0;
    }
    if (s.GotoFirstOpCode(line) != 0) return 0;
    const int before = rig.host->notices();
    if (s.Run(1) != SCR_S_RUN_STARTED) __builtin_trap();
    rig.host->waitNotice(before + 1);
    return 0;
}
