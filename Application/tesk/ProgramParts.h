// Installs every part of the program (windows, commands, cores) into the shell's seams: the program
// and the benchmarks that run it start the same way.
#pragma once

namespace tesk {
void installProgramParts();
}
