#!/bin/sh
# Counts the tests behind CTest's entries: each entry runs a whole test program (or a
# shard of one), so CTest's own summary counts programs. Reads the full log of the
# last run (Testing/Temporary/LastTest.log below the build folder) and prints how
# many tests ran, passed and failed, and which entries ended before their summary
# (a crash or a time-out: the tests they did not reach are not counted).
#   tools/testcount.sh [build folder]   (default: build)
log=${1:-build}/Testing/Temporary/LastTest.log
[ -f "$log" ] || { echo "testcount: no $log"; exit 1; }
awk '
/^[0-9]+\/[0-9]+ Testing: / { entry = $3; entries++ }
/^\[==========\] Running [0-9]+ tests? from/ { started[entry] = 1 }
/^\[==========\] [0-9]+ tests? from .* ran\./ { ran += $2; finished[entry] = 1 }
/^\[  PASSED  \] [0-9]+ tests?\./ { passed += $4 }
/^\[  FAILED  \] [0-9]+ tests?, listed below:/ { failed += $4 }
END {
    for (e in started)
        if (!(e in finished))
            cut = cut " " e
    printf "Test count: %d tests ran in %d CTest entries: %d tests passed, %d tests failed\n", ran, entries, passed, failed
    if (cut != "")
        printf "Entries that ended before their summary (crashed or timed out):%s\n", cut
}' "$log"
