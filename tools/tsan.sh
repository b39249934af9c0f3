#!/usr/bin/env bash
# Builds the clang + ThreadSanitizer tree (preset "tsan") and runs the tests under it; arguments go
# to ctest (e.g. -R Tim). Every report lands in build/tsan/reports/; the summary at the end counts
# them and names the ones whose two stacks both run through our own code. Those must be zero.
# tests/support/tsan.supp may silence races inside Qt or the system libraries, never in our code.
set -euo pipefail
cd "$(dirname "$0")/.."
. ./scripts-common.sh
VM_PACKAGES="$VM_PACKAGES clang libclang-rt-14-dev"
vm_install_packages
jobs=${VM_JOBS:-$(vm_jobs)}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=1 QT_QPA_PLATFORM=offscreen
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"

reports=$PWD/build/tsan/reports
rm -rf "$reports"
mkdir -p "$reports"
# Appended to the preset's options: one log file per test process.
export VM_TSAN_OPTIONS="log_path=$reports/tsan"
set +e
ctest --preset tsan -j "$jobs" "$@" >"$reports/ctest.log" 2>&1
status=$?
grep -E "tests passed|tests failed|^[[:space:]]+[0-9]+ - " "$reports/ctest.log" || true

python3 - "$reports" "$PWD" <<'PY'
import glob, os, re, sys
reports, root = sys.argv[1], sys.argv[2]
frame = re.compile(r"\s+#\d+ ")
where = re.compile(r" (/[^ ]+):\d+(:\d+)? ")
trees = tuple(os.path.join(root, d) + "/" for d in ("Application", "tests", "nodesim", "platform"))

def ours(line):
    # The first frame in our sources, as "file:line"; build trees spell them with "..".
    m = where.search(line)
    if not m:
        return None
    p = os.path.normpath(m.group(1))
    return p + line[m.end(1):m.end()].rstrip() if p.startswith(trees) else None
total, both, named = 0, 0, {}
for path in sorted(glob.glob(os.path.join(reports, "tsan.*"))):
    text = open(path, errors="replace").read()
    for report in text.split("==================\n"):
        if "WARNING: ThreadSanitizer:" not in report:
            continue
        total += 1
        kind = re.search(r"WARNING: ThreadSanitizer: ([^(\n]+)", report).group(1).strip()
        # The first two stacks are the two sides of the report (the access and the earlier
        # one, or the two lock orders); thread-creation stacks come after them.
        stacks, current = [], None
        for line in report.splitlines():
            if frame.match(line):
                if current is None:
                    current = []
                    stacks.append(current)
                current.append(line)
            else:
                current = None
        sides = stacks[:2]
        mine = [next((o for l in s for o in [ours(l)] if o), None) for s in sides]
        if len(sides) == 2 and all(mine):
            both += 1
            key = "%s: %s | %s" % (kind, os.path.relpath(mine[0], root), os.path.relpath(mine[1], root))
            named[key] = named.get(key, 0) + 1
print("ThreadSanitizer summary: %d report(s), %d with both stacks in our code" % (total, both))
for key, n in sorted(named.items()):
    print("  %3d x %s" % (n, key))
sys.exit(1 if both else 0)
PY
summary=$?
set -e
[ "$status" -eq 0 ] || echo "ctest failed (status $status); see $reports/ctest.log and the tsan.* logs there" >&2
exit $(( status != 0 || summary != 0 ))
