#!/usr/bin/env bash
# Clones the repository into a temporary folder, runs the two commands of the
# README's quick start exactly as written there, and checks that both succeed
# and that the demo left a board whose files decode; then that a Release build
# with warnings as errors installs the programs and their manual pages.
set -uo pipefail
source_dir=$1

# The clone's own test run comes back here: do not clone again from inside it.
if [ -n "${BRONT_README_TEST_INSIDE:-}" ]; then
  echo "skipped: already inside the README test's own clone"
  exit 77
fi
if ! git -C "$source_dir" rev-parse HEAD >/dev/null 2>&1; then
  echo "skipped: $source_dir is not a git checkout"
  exit 77
fi

fail() { echo "FAILED: $*"; exit 1; }

# The two commands, as the README's quick start gives them.
mapfile -t commands < <(sed -n '/^## Quick start/,/^## /p' "$source_dir/README.md" |
  sed -n '/^```sh/,/^```/p' | grep -v '^```' | sed 's/[[:space:]]*#.*$//' | grep -v '^[[:space:]]*$')
[ ${#commands[@]} -eq 2 ] || fail "expected two commands in the README's quick start, found ${#commands[@]}"
echo "README commands: ${commands[0]} ; ${commands[1]}"

# A sysop's shell: none of the build settings of the run that started this test.
unset BUILD_DIR BRONT_BUILD_TYPE BRONT_SANITIZE BRONT_WERROR

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$source_dir" "$work/clone" || fail "git clone"
cd "$work/clone"

echo "--- ${commands[0]}"
bash -c "${commands[0]}" >"$work/demo.log" 2>&1 || { tail -n 40 "$work/demo.log"; fail "${commands[0]}"; }
for f in QBBS/QUICKCFG.DAT QBBS/MSGCFG.DAT QBBS/FILECFG.DAT QBBS/LIMITS.CTL QBBS/SLK.DAT QBBS/DORINFO1.DEF \
         TAG/MSGS/USERS.BBS TAG/MSGS/ALIAS.BBS TAG/USER.LST TAG/STATUS.DAT; do
  [ -f "demo/board/$f" ] || fail "the demo did not leave demo/board/$f"
done
build/bin/brontdump demo/board/QBBS/QUICKCFG.DAT demo/board/QBBS/MSGCFG.DAT demo/board/QBBS/FILECFG.DAT \
  demo/board/TAG/MSGS/USERS.BBS demo/board/TAG/USER.LST demo/board/TAG/STATUS.DAT >/dev/null ||
  fail "brontdump could not decode the demo's files"
# The door ran: EXITINFO.BBS was used and deleted by brontupd.
[ ! -e demo/board/QBBS/EXITINFO.BBS ] || fail "EXITINFO.BBS is still there after brontupd"
grep -q 'Done' "$work/demo.log" || fail "the demo did not finish"

echo "--- ${commands[0]} (again)"
bash -c "${commands[0]}" >"$work/demo2.log" 2>&1 || { tail -n 40 "$work/demo2.log"; fail "${commands[0]} a second time"; }

echo "--- ${commands[1]}"
BRONT_README_TEST_INSIDE=1 bash -c "${commands[1]}" >"$work/test.log" 2>&1 ||
  { tail -n 60 "$work/test.log"; fail "${commands[1]}"; }
grep -q 'tests passed' "$work/test.log" || fail "no test summary in the output of ${commands[1]}"

# What CI builds and what a sysop installs: a Release build with warnings as
# errors, and cmake --install into a DESTDIR giving the programs and their pages.
echo "--- Release build with -Werror, cmake --install into a DESTDIR"
{ cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRONT_WERROR=ON &&
  cmake --build build-release; } >"$work/release.log" 2>&1 || { tail -n 40 "$work/release.log"; fail "Release build with -Werror"; }
DESTDIR="$work/stage" cmake --install build-release >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install build-release"; }
for program in brontcfg brontel brontupd brontlim brontcheck brontgate brontdump brontsample brontdoor-standin; do
  [ -x "$work/stage/usr/local/bin/$program" ] || fail "cmake --install did not install $program"
  [ -f "$work/stage/usr/local/share/man/man1/$program.1" ] || fail "cmake --install did not install $program.1"
done
echo "both README commands succeed on a fresh clone, and its Release build installs"
