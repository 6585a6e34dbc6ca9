#!/bin/sh
# scripts/check-layers on a small tree: a clean tree passes; an upward include, an
# include that could mean two files, a table with a cycle and a file outside every
# row fail with messages that name what is wrong.
set -u
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$tree/low" "$tree/high/inner" "$tree/other" "$tree/scripts"
printf 'low:\nhigh: low\nother:\n' >"$tree/scripts/layers.txt"
printf '#include "low/base.h"\n' >"$tree/high/inner/use.cpp"
printf '#include <vector>\n#include "generated.h"\n' >"$tree/low/base.h"
# Files of the same name that the include does not mean, before and after it.
: >"$tree/high/base.h"
: >"$tree/other/base.h"
"$check" --root "$tree" >/dev/null 2>&1 || fail "a tree that keeps to its table is refused"

mkdir -p "$tree/high/low"
: >"$tree/high/low/base.h"
out=$("$check" --root "$tree" 2>&1)
[ $? -eq 1 ] || fail "an include that could mean two files passes"
case $out in *'could mean any of'*) ;; *) fail "the ambiguity is not named: $out" ;; esac
rm -r "$tree/high/low"

printf '#include "high/inner/use.cpp"\n' >"$tree/low/up.cpp"
out=$("$check" --root "$tree" 2>&1)
[ $? -eq 1 ] || fail "an upward include passes"
case $out in
  *'low/up.cpp:1: #include "high/inner/use.cpp" (high/inner/use.cpp) breaks the row "low: (nothing)"'*) ;;
  *) fail "the message does not name file, include and row: $out" ;;
esac
rm "$tree/low/up.cpp"

printf 'low: high\nhigh: low\n' >"$tree/scripts/layers.txt"
out=$("$check" --root "$tree" 2>&1)
[ $? -eq 2 ] || fail "a table with a cycle is accepted"
case $out in *cycle*) ;; *) fail "the cycle is not named: $out" ;; esac

printf 'low:\n' >"$tree/scripts/layers.txt"
out=$("$check" --root "$tree" 2>&1)
[ $? -eq 1 ] || fail "a file outside every row passes"
case $out in *'high/inner/use.cpp: in no row'*) ;; *) fail "the unplaced file is not named: $out" ;; esac
echo "check-layers: ok"
