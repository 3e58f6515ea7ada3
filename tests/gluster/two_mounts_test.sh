#!/usr/bin/env bash
# A board on one GlusterFS volume mounted twice through FUSE on this host,
# standing in for two machines that share it. The volume and both mounts get
# the settings the README's guide gives; then four nodes (two on each mount)
# run whole calls (brontel, the stand-in door, brontupd) at once: a caller of
# its own on each node, one caller on a node of each mount, a brontupd and a
# brontel killed on the way and run again. Afterwards every post and credit
# must be in USER.LST and the day totals, and every file whole.
#
# The volume comes from two_mounts.sh: it needs root, /dev/fuse and the
# GlusterFS packages, and fails saying which is missing.
#
# Usage: two_mounts_test.sh BIN_DIR [ROUNDS]
set -uo pipefail
bin=$(cd "$1" && pwd) || { echo "FAILED: no folder $1"; exit 1; }
rounds=${2:-6}

fail() { echo "FAILED: $*"; exit 1; }
say() { echo "gluster test: $*"; }

# The volume and its two mounts, then the bront programs.
source "$(dirname "${BASH_SOURCE[0]}")/two_mounts.sh"
for tool in brontsample brontcfg brontel brontdoor-standin brontupd brontdump; do
  [ -x "$bin/$tool" ] || fail "$bin/$tool is missing: build first"
done

# The board, made through the first mount; four nodes with a door folder each,
# nodes 1 and 2 on machine a, 3 and 4 on machine b.
board_a=${mounts[0]}
"$bin/brontsample" --users 20 --file-areas 2 --files-per-area 3 --seed 7 "$board_a/board" >/dev/null ||
  fail "brontsample could not write the board"
mount_of() { if [ "$1" -le 2 ]; then echo "${mounts[0]}/board"; else echo "${mounts[1]}/board"; fi; }
for node in 1 2 3 4; do
  root=$(mount_of $node)
  mkdir -p "$root/QBBS/NODE$node"
  (cd "$root/QBBS/NODE$node" && BRONT_DRIVE_C=$root "$bin/brontcfg" 'C:\TAG\' 'C:\TAG\MSGS\' >"$work/log/cfg.out" 2>&1) ||
    fail "brontcfg failed in node $node's folder: $(tail -n 5 "$work/log/cfg.out")"
done

field() {  # field FILE RECORD NAME: a number from brontdump's listing
  "$bin/brontdump" --record "$2" "$1" | awk -v name="$3" '$1 == name { print $2; exit }'
}
shared=10
own_caller() { echo $(($1 + 1)); }  # node k's own caller: USER.LST record k + 1
callers=(2 3 4 5 $shared)
declare -A posts_before credits_before
for c in "${callers[@]}"; do
  posts_before[$c]=$(field "$board_a/board/TAG/USER.LST" "$c" Posts)
  credits_before[$c]=$(field "$board_a/board/TAG/USER.LST" "$c" Credits)
done
day_before=$(field "$board_a/board/TAG/STATUS.DAT" 0 PostsToday)
user_list_size=$(stat -c %s "$board_a/board/TAG/USER.LST")

# One call of caller $2 on node $1, as the board's batch file makes it; a
# brontupd that finds USER.LST or STATUS.DAT held too long (204, 207) is run
# again, as the README tells. $3: a fault for brontel or brontupd
# ("el:SETTING", "upd:SETTING"), whose program is killed there and run again.
# Prints the caller when the door ran and the update is in.
call() {
  local node=$1 caller=$2 fault=${3:-} root dir rc
  root=$(mount_of "$node")
  dir="C:\\QBBS\\NODE$node\\"
  cd "$root/QBBS/NODE$node" || return 1
  export BRONT_DRIVE_C=$root
  local el_fault= upd_fault=
  case "$fault" in el:*) el_fault=${fault#el:} ;; upd:*) upd_fault=${fault#upd:} ;; esac
  if [ -n "$el_fault" ]; then
    BRONT_TEST_FAULT=$el_fault "$bin/brontel" 0 60 "$caller" X X 1 0 0 "$dir" 'C:\TAG\' NOOUT </dev/null >/dev/null 2>&1
    rc=$?
    [ $rc -eq 137 ] || { echo "node $node: brontel with $el_fault ended with $rc, not killed" >&2; return 1; }
  fi
  # No call is refused: a door file another node holds is waited for.
  "$bin/brontel" 0 60 "$caller" X X 1 0 0 "$dir" 'C:\TAG\' NOOUT </dev/null >"$work/log/el-$node.err" 2>&1
  rc=$?
  [ $rc -eq 0 ] || { echo "node $node: brontel for caller $caller ended with $rc: $(cat "$work/log/el-$node.err")" >&2; return 1; }
  "$bin/brontdoor-standin" "${dir}EXITINFO.BBS" --posts 1 --credits 3 >/dev/null || return 1
  if [ -n "$upd_fault" ]; then
    BRONT_TEST_FAULT=$upd_fault "$bin/brontupd" "$dir" 'C:\TAG\' >/dev/null 2>&1
    rc=$?
    [ $rc -eq 137 ] || { echo "node $node: brontupd with $upd_fault ended with $rc, not killed" >&2; return 1; }
  fi
  for attempt in 1 2 3; do
    "$bin/brontupd" "$dir" 'C:\TAG\' >"$work/log/upd-$node.out" 2>&1
    rc=$?
    [ $rc -eq 0 ] && { echo "$caller"; return 0; }
    case $rc in 204 | 207) echo "node $node: brontupd waited too long ($rc), run again" >&2 ;; *) break ;; esac
  done
  echo "node $node: brontupd for caller $caller ended with $rc: $(cat "$work/log/upd-$node.out")" >&2
  return 1
}

# Node k: its own caller every round; nodes 1 and 3 (one on each machine)
# call the shared caller every other round instead. Node 2 has its brontupd
# killed in round 2, node 4 its brontel in round 3.
node_loop() {
  local node=$1 caller fault
  for round in $(seq "$rounds"); do
    caller=$(own_caller "$node")
    { [ "$node" = 1 ] || [ "$node" = 3 ]; } && [ $((round % 2)) = 0 ] && caller=$shared
    fault=
    [ "$node" = 2 ] && [ "$round" = 2 ] && fault="upd:op=change,n=2,kill"
    [ "$node" = 4 ] && [ "$round" = 3 ] && fault="el:op=change,n=3,kill"
    call "$node" "$caller" "$fault" || return 1
  done
}

say "soak: 4 nodes x $rounds calls"
started=$(date +%s%N)
loop_pids=()
for node in 1 2 3 4; do
  node_loop $node >"$work/log/done-$node" 2>"$work/log/soak-$node.err" &
  loop_pids+=($!)
done
broken=0
for i in 0 1 2 3; do
  wait "${loop_pids[$i]}" || { broken=1; echo "node $((i + 1)) stopped: $(cat "$work/log/soak-$((i + 1)).err")"; }
  [ -s "$work/log/soak-$((i + 1)).err" ] && cat "$work/log/soak-$((i + 1)).err"
done
say "soak took $(( ($(date +%s%N) - started) / 1000000 )) ms"
[ $broken = 0 ] || fail "a call failed"

# Every door's post and credits are in the caller's record, once.
cd "$work" || fail "no work folder"
lost=0
total=0
user_list=$board_a/board/TAG/USER.LST
for c in "${callers[@]}"; do
  calls=$(cat "$work"/log/done-* | grep -cx "$c")
  total=$((total + calls))
  posts=$(field "$user_list" "$c" Posts)
  credits=$(field "$user_list" "$c" Credits)
  want_posts=$((posts_before[$c] + calls))
  want_credits=$((credits_before[$c] + 3 * calls))
  say "caller $c: $calls calls, posts ${posts_before[$c]} -> $posts, credits ${credits_before[$c]} -> $credits"
  [ "$posts" = "$want_posts" ] || { echo "caller $c: posts $posts, want $want_posts"; lost=1; }
  [ "$credits" = "$want_credits" ] || { echo "caller $c: credits $credits, want $want_credits"; lost=1; }
done
[ "$total" = $((4 * rounds)) ] || { echo "$total calls done, want $((4 * rounds))"; lost=1; }
# The day totals: none lost, and the killed brontupd's call counted once more
# at the most.
day=$(field "$board_a/board/TAG/STATUS.DAT" 0 PostsToday)
say "day total of posts $day_before -> $day ($total calls)"
if [ $((day - day_before)) -lt "$total" ] || [ $((day - day_before)) -gt $((total + 1)) ]; then
  echo "day total of posts $day, want $((day_before + total))"
  lost=1
fi
[ $lost = 0 ] || fail "posts or credits were lost or counted twice"

# Every file whole: the record files decode without a problem and keep their
# sizes, and nothing is left under a temporary name or from a call.
for file in TAG/USER.LST TAG/STATUS.DAT TAG/MSGS/USERS.BBS; do
  "$bin/brontdump" --json "$board_a/board/$file" | grep -q '"problems":\[\]' || fail "$file does not decode cleanly"
done
[ "$(stat -c %s "$user_list")" = "$user_list_size" ] || fail "USER.LST changed its size"
leftovers=$(find "$board_a/board" \( -name '*.tmp' -o -iname EXITINFO.BBS -o -iname EXITINFO.DON -o -iname DOORBASE.OLD \
  -o -iname '*.JNL' \) -print)
[ -z "$leftovers" ] || fail "left over after the calls: $leftovers"
echo "gluster test: 0 lost, every file whole"
