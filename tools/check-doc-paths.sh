#!/bin/bash
# Checks that every repository path a document names in backticks exists, so that the
# notes for newcomers do not send them to files that moved or never were.
#   tools/check-doc-paths.sh <source dir> <document>...
# A path is a backticked word with a slash (or the path of an #include in backticks).
# Build outputs (build*/, generated/) are not checked; a <placeholder> stops the check
# at the folder before it; a * must match a file; a path without an extension may
# name the .h/.cpp pair (`platform/FileApi`). Prints each missing path; fails if any.
set -u
root=$1
shift
missing=0
for doc in "$@"; do
    while IFS= read -r word; do
        word=${word#\#include \"}
        word=${word%\"}
        case $word in
            *' '*|build*|generated/*|../*|/*) continue ;;
        esac
        [[ $word =~ ^[A-Za-z0-9_.-]+/[A-Za-z0-9_.*/\<\>-]*$ ]] || continue
        path=${word%%<*}
        if [[ $path != "$word" ]]; then
            path=${path%/*}/
        fi
        found=0
        if [[ $path == *'*'* ]]; then
            compgen -G "$root/$path" > /dev/null && found=1
        elif [[ -e $root/$path ]]; then
            found=1
        elif [[ $path != */ && ${path##*/} != *.* ]] && { [[ -e $root/$path.h ]] || [[ -e $root/$path.cpp ]]; }; then
            found=1
        fi
        if (( !found )); then
            echo "${doc#"$root"/}: $word does not exist"
            missing=1
        fi
    done < <(grep -o '`[^`]*`' "$doc" | tr -d '`')
done
exit $missing
