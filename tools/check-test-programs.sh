#!/usr/bin/env bash
# Fails, naming each one, when a test starts an outside program that `make test` does
# not install: a test that works only because a program was installed by hand here
# fails on a clean machine. Run it after `make test-deps` (dpkg then knows every
# package the lists install); .ci/run does so before the tests.
#
# A program counts as installed when the package that holds it is named in PACKAGES
# or TEST_PACKAGES of the Makefile or is a direct dependency of one named there, or is
# part of every Debian system (essential, or of priority required or important). The programs are found in the tests' sources:
# quoted absolute paths of executables, and the first word handed to a spawn-like call
# (Spawn, RunProgram, RunWait, popen, system, exec*) or an argv/args/command list,
# a name or a path.
set -u
cd "$(dirname "$0")/.."

# The two package lists, continuation lines joined.
packages=$(sed -e ':a' -e '/\\$/N; s/\\\n/ /; ta' Makefile |
           sed -n -E 's/^(TEST_)?PACKAGES *[:?]?= *//p' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)

# With what they bring along directly: a list may name a package that only depends
# on the one holding the program (imagemagick on imagemagick-6.q16).
packages=$( { printf '%s\n' "$packages"
              dpkg-query -W -f='${Depends}, ${Pre-Depends}\n' $packages 2>/dev/null | tr ',|' '\n\n' |
                  sed -e 's/([^)]*)//g' -e 's/:any//g' -e 's/ //g'; } | grep -v '^$' | sort -u)

# The executables this project builds itself.
own=$(find . -path ./.git -prune -o -path './build*' -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -print |
      xargs grep -hoE 'add_executable\( *[A-Za-z0-9_-]+' 2>/dev/null | sed 's/.*( *//' | sort -u)

programs=$( {
    grep -rhoE '"/(usr/)?(local/)?s?bin/[A-Za-z0-9_.+-]+"' tests
    grep -rhoE '"/usr/lib(exec)?/([A-Za-z0-9_.+-]+/)*s?bin/[A-Za-z0-9_.+-]+[" ]' tests | tr -d ' '
    grep -rhoE '((Spawn|RunProgram|RunWait)[A-Za-z]*\(\{?|(argv|args|command|cmd) *= *\{|(popen|system|exec[lv]p?)\() *"(/[A-Za-z0-9_.+-]+)*/?[A-Za-z][A-Za-z0-9_.+-]*' tests |
        grep -oE '"[^"]+$'
} 2>/dev/null | tr -d '"' | sort -u)

# The package dpkg lists as holding the file: the path as written or as resolved, with
# and without the /usr prefix that merged-/usr systems add. One pass over dpkg's file
# lists for all programs (dpkg -S per program takes seconds each).
candidates() {
    local path=$1 real
    real=$(readlink -f "$path" 2>/dev/null) || real=$path
    printf '%s\n' "$path" "$real" "${path#/usr}" "${real#/usr}" "/usr$path" "/usr$real"
}
owners=$(for p in $programs; do
             case $p in
                 /*) candidates "$p" ;;
                 *) q=$(command -v "$p" 2>/dev/null) && [ "${q#/}" != "$q" ] && candidates "$q" ;;
             esac
         done | sort -u | grep -xF -f - /var/lib/dpkg/info/*.list 2>/dev/null |
         sed -E 's|^/var/lib/dpkg/info/([^:/]+)(:[A-Za-z0-9_-]+)?\.list:|\1 |')
package_of() {
    local candidate
    for candidate in $(candidates "$1"); do
        printf '%s\n' "$owners" | awk -v c="$candidate" '$2 == c { print $1; found = 1; exit } END { exit !found }' &&
            return 0
    done
    return 1
}

status=0
for program in $programs; do
    name=${program##*/}
    printf '%s\n' "$own" | grep -qxF "$name" && continue
    case $program in
        /*) path=$program ;;
        *)  path=$(command -v "$program" 2>/dev/null) || path=
            case $path in
                /*) ;;
                '') echo "check-test-programs: tests start $program, which is not installed:" \
                         "no package list of the Makefile installs it" >&2
                    status=1; continue ;;
                *) continue ;;  # a shell builtin
            esac ;;
    esac
    if [ ! -e "$path" ]; then
        echo "check-test-programs: tests start $program, which is not installed:" \
             "no package list of the Makefile installs it" >&2
        status=1
        continue
    fi
    if ! pkg=$(package_of "$path"); then
        echo "check-test-programs: tests start $program, which no Debian package holds" \
             "(installed by hand?)" >&2
        status=1
        continue
    fi
    printf '%s\n' "$packages" | grep -qxF "$pkg" && continue
    dpkg-query -W -f='${Essential} ${Priority}\n' "$pkg" 2>/dev/null | grep -qE '^yes|required|important' && continue
    echo "check-test-programs: tests start $program, from package $pkg, which neither PACKAGES" \
         "nor TEST_PACKAGES of the Makefile names (nor a package they name depends on)" >&2
    status=1
done
exit $status
