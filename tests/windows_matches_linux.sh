#!/usr/bin/env bash
# Runs kestril.exe under Wine and the Linux build on the same documentation
# sets and compares every output file byte for byte: the sample set, a
# generated set of a few thousand pages, a set with Unicode names and a
# page whose extension is upper case, and a set linked to another through
# the inventory each build writes of it. Also checks what only Windows shows:
# CR LF on the console when it is redirected, and a link at a target that is
# replaced rather than followed.
#   tests/windows_matches_linux.sh [linux build dir] [windows build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build}/kestril
windows=${2:-build-windows}/kestril.exe
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$(realpath "${2:-build-windows}")/wineprefix}
[ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# compare <name> <source dir> [options...]: every file the two builds write.
compare() {
  local name=$1 source=$2
  shift 2
  mkdir -p "$work/$name/linux" "$work/$name/windows"
  "$linux" "$@" "$source" "$work/$name/linux" >"$work/$name/linux.out"
  wine "$windows" "$@" "$source" "$work/$name/windows" >"$work/$name/windows.out"
  if diff -r "$work/$name/linux" "$work/$name/windows" >"$work/$name/diff"; then
    echo "$name: $(find "$work/$name/linux" -type f | wc -l) files identical"
  else
    echo "$name: outputs differ"; head -n 20 "$work/$name/diff"; failures=$((failures + 1))
  fi
}

compare sample sample/docs +S +L
python3 bench/gen_docs.py realistic 3000 "$work/realistic" >/dev/null
compare realistic3000 "$work/realistic" +S
python3 bench/gen_docs.py adversarial 2000 "$work/adversarial" >/dev/null
compare adversarial2000 "$work/adversarial" +L

# Unicode names: read, linked and written alike (an upper-case extension is
# a page on Windows only, so it stays out of this set).
unicode="$work/unicode-source"
mkdir -p "$unicode"
printf 'See Модуль, 类 and 🚀.\n' >"$unicode/Проект.htm"
printf 'Back to Проект\n' >"$unicode/Проект_Модуль.htm"
printf '<title>c</title>Модуль\n' >"$unicode/Проект_Модуль_类.htm"
printf 'up\n' >"$unicode/Проект_Модуль_类_🚀.htm"
printf 'GIF' >"$unicode/图.gif"
compare unicode "$unicode" +S

# Another set's inventory: both builds write the same bytes, and link the
# generated set to it alike. The framework holds more classes than the set
# has pages for, which the set's prose names: those words reach it.
python3 bench/gen_docs.py realistic 5000 "$work/framework" --random-state 7 >/dev/null
mkdir -p "$work/framework-linked"
"$linux" --dry-run --inventory="$work/framework.inv" "$work/framework" >/dev/null
wine "$windows" --dry-run --inventory="$work/framework-windows.inv" "$work/framework" >/dev/null
if cmp -s "$work/framework.inv" "$work/framework-windows.inv"; then
  echo "inventory: identical"
else
  echo "inventory: differs"; failures=$((failures + 1))
fi
compare external "$work/realistic" --external="$work/framework.inv=../framework" +L
if ! grep -rqF 'href="../framework/' "$work/external/linux"; then
  echo "external: no link to the other set"; failures=$((failures + 1))
fi

# The debug log's trace lines are the same too (its header holds the date).
wine "$windows" +D -C sample/docs "$work/sample/windows" >/dev/null
"$linux" +D -C sample/docs "$work/sample/linux" >/dev/null
if diff <(grep '\] ' "$(dirname "$linux")/debug.log") \
        <(grep '\] ' "$(dirname "$windows")/debug.log") >/dev/null; then
  echo "debug log: trace lines identical"
else
  echo "debug log: trace lines differ"; failures=$((failures + 1))
fi

# The console ends every line with CR LF, also when redirected to a file.
if grep -qv $'\r$' "$work/sample/windows.out"; then
  echo "console: a line without CR LF"; failures=$((failures + 1))
else
  echo "console: every line ends with CR LF"
fi

# A symbolic link at a target is replaced, and what it points to is kept.
mkdir -p "$work/link/dest"
printf 'untouched' >"$work/link/elsewhere"
ln -s "$work/link/elsewhere" "$work/link/dest/Demo.htm"
wine "$windows" -C sample/docs "$work/link/dest" >/dev/null
if [ "$(cat "$work/link/elsewhere")" = untouched ] && [ ! -L "$work/link/dest/Demo.htm" ] &&
   cmp -s "$work/link/dest/Demo.htm" "$work/sample/linux/Demo.htm"; then
  echo "link at a target: replaced, not followed"
else
  echo "link at a target: followed or not replaced"; failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
