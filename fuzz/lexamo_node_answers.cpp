// Node answers inside a running script: each script of a small set sends menu, K and data-link
// commands and uses the answers in every way a script can (reports, hex dumps, the number and
// text conversions, status tests); the answers come from the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/FuzzNode.h"
#include "support/ScrHost.h"

namespace {

const char* const kScripts[] = {
    ("fe = 0\n<< m:90,1\n< co2long\n< co2float\nm:90,2\n< co2float\n< co2int\n< co2string\n"
     "if (co2string == \"Level 12.5\") same\n< getbuffer\nsame: < getbuffer\ngetbuffer\n"
     "if (co2float > 12.4) big\nexit\nbig: << \"big\"\nif (co2long < 13) small\nsmall:\nm:90,5\n< "
     "getbuffer\n"),
    ("fe = 1\n< m:90,5\nm:90,4\nif (co2string != \"ok\") d\nexit\nd: < k:90,4\nif (done) e\nif (illegalcmd) "
     "e\n"
     "exit\ne: if (funcerror) f\nif (missingrights) f\nif (anyerror) f\n< \"no error\"\nf: m:90,3\n< "
     "co2long\n"),
    "fe = 0x05\n<< b:1,2 0x10\n< b:\nb:\n<< m:4,1\n< k:6,2,1,1\n< co2int\n< co2float\n",
    "fe = 0\n<< k:6,2,1,1\n<< k:13,2\n< co2string\n<< m:4,20,3\n< co2long\n< getbuffer\n",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzznode::World& w = fuzznode::World::get("pelta_units");
    static fuzzscr::Rig rig(&w.link());
    const std::string text = kScripts[data[0] % (sizeof kScripts / sizeof kScripts[0])];
    CScrScripter& s = rig.scripter;
    s.AttachScript(text);
    s.AddALineInfoToLineRegister(0, static_cast<int>(text.size()));
    if (s.CompileScript() != 0) __builtin_trap();  // the set's scripts all compile
    int line = 0;
    if (s.GotoFirstOpCode(line) != 0) __builtin_trap();
    w.run(data + 1, size - 1, [&](CQelProgressInfo&) {
        const int before = rig.host->notices();
        if (s.Run(1) != SCR_S_RUN_STARTED) __builtin_trap();
        rig.host->waitNotice(before + 1);
    });
    return 0;
}
