#!/usr/bin/env bash
# cmake --install into a DESTDIR: the programs and their manual pages are
# there, each page renders without a warning and shows its sections, and each
# program's --help is the text its page was made from.
#   install_test.sh BUILD-DIR SOURCE-MAN-DIR PROGRAM...
set -uo pipefail
build=$1 texts=$2
shift 2
fail() { echo "FAILED: $*"; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr/local >"$stage.log" 2>&1 || { cat "$stage.log"; fail "cmake --install"; }
rm -f "$stage.log"

installed=$(cd "$stage" && find . -type f | sort)
for program in "$@"; do
  bin=$stage/usr/local/bin/$program page=$stage/usr/local/share/man/man1/$program.1
  [ -x "$bin" ] || fail "$program is not installed in /usr/local/bin"
  [ -f "$page" ] || fail "$program.1 is not installed in /usr/local/share/man/man1"
  # --help is the page's text without its NAME line.
  diff <("$bin" --help) <(tail -n +2 "$texts/$program.txt") >/dev/null || fail "$program --help differs from $program.txt"
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT 'EXIT CODES' EXAMPLE; do
    grep -q "^\.SH $section\$" "$page" || fail "$program.1 has no $section section"
  done
done
# The gate's DOS programs, as they were assembled.
dos_programs=(BRONTEL.COM BRONTUPD.COM)
for f in "${dos_programs[@]}"; do
  cmp -s "$build/dos/$f" "$stage/usr/local/share/bront/dos/$f" || fail "$f is not installed in /usr/local/share/bront/dos"
done
# Nothing else: no tests, no benchmarks.
expected=$( { for p in "$@"; do echo "./usr/local/bin/$p"; echo "./usr/local/share/man/man1/$p.1"; done
              for f in "${dos_programs[@]}"; do echo "./usr/local/share/bront/dos/$f"; done; } | sort)
[ "$installed" = "$expected" ] || fail "installed files differ: $(diff <(echo "$expected") <(echo "$installed"))"

if ! command -v groff >/dev/null; then
  echo "programs and pages installed; rendering skipped: groff is not installed (apt-get install groff-base)"
  exit 77
fi
for program in "$@"; do
  page=$stage/usr/local/share/man/man1/$program.1
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$program.1 renders with warnings: $warnings"
  text=$(groff -man -Tutf8 "$page" 2>/dev/null | sed 's/.\x08//g')
  grep -q "$program" <<<"$text" || fail "$program.1 renders without the program's name"
done
echo "the programs and their manual pages install and render"
