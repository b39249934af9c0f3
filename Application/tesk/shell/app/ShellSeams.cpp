/*
 * Holds the single process-wide seams record, built on first use.
 */
#include "shell/app/ShellSeams.h"

namespace tesk {

ShellSeams& shellSeams() {
    static ShellSeams seams;
    return seams;
}

// Drops installed factories too, so installers such as installQelModel must run again.
void resetShellSeams() {
    shellSeams() = ShellSeams{};
}

}  // namespace tesk
