#!/usr/bin/env bash
# A board on one GlusterFS volume mounted twice through FUSE on this host,
# standing in for two machines that share it. The volume and both mounts get
# the settings the README's guide gives; then four nodes (two on each mount)
# run whole calls (brontel, the stand-in door, brontupd) at once: a caller of
# its own on each node, one caller on a node of each mount, a brontupd and a
# brontel killed on the way and run again. Afterwards every post and credit
# must be in USER.LST and the day totals, and every file whole.
#
# Needs root, /dev/fuse and glusterfs-server and glusterfs-client (installed by
# scripts/install-deps with BRONT_TEST_DEPS=1); without them it fails saying
# so. glusterd runs with its own working, run and log folders, and the test
# stops it and unmounts on every way out. glusterd's port (24007) is fixed, so
# runs of this test take turns through a lock file; one left running by a
# killed run of this test is stopped first.
#
# Usage: two_mounts_test.sh BIN_DIR [ROUNDS]
set -uo pipefail
bin=$(cd "$1" && pwd) || { echo "FAILED: no folder $1"; exit 1; }
rounds=${2:-6}
prefix=bront-gluster-test   # the name of every folder this test makes
volume=bront

fail() { echo "FAILED: $*"; exit 1; }
say() { echo "gluster test: $*"; }

[ "$(id -u)" -eq 0 ] || fail "this test runs glusterd and mounts FUSE file systems: run it as root"
[ -c /dev/fuse ] || fail "/dev/fuse is missing, so no FUSE mount can be made (load the fuse module; in a container, pass the device /dev/fuse)"
for tool in glusterd gluster glusterfs; do
  command -v "$tool" >/dev/null ||
    fail "$tool is not installed: as root, BRONT_TEST_DEPS=1 bash scripts/install-deps installs glusterfs-server and glusterfs-client"
done
for tool in brontsample brontcfg brontel brontdoor-standin brontupd brontdump; do
  [ -x "$bin/$tool" ] || fail "$bin/$tool is missing: build first"
done

# True when something listens on TCP port 24007 (glusterd's).
port_taken() { grep -qE '^ *[0-9]+: [0-9A-F:]+:5DC7 [0-9A-F:]+ 0A ' /proc/net/tcp /proc/net/tcp6 2>/dev/null; }

# The folder's run has ended: its script, named in the folder's "owner" file, is gone.
run_ended() {
  local owner
  owner=$(cat "$1/owner" 2>/dev/null)
  ! { [ -n "$owner" ] && kill -0 "$owner" 2>/dev/null; }
}

# The gluster processes of this test's folders whose run has ended (a killed run's).
leftover_pids() {
  local cmd folder
  for proc in /proc/[0-9]*; do
    cmd=$(tr '\0' ' ' <"$proc/cmdline" 2>/dev/null) || continue
    [[ "$cmd" == *gluster* ]] || continue
    folder=$(grep -oE "/tmp/$prefix\.[A-Za-z0-9]{6}" <<<"$cmd" | head -n 1)
    [ -n "$folder" ] && run_ended "$folder" && echo "${proc#/proc/}"
  done
}

stop_leftovers() {
  local mount_point type pids
  while read -r _ mount_point type _; do
    [ "$type" = fuse.glusterfs ] && [[ "$mount_point" == /tmp/"$prefix".* ]] && run_ended "${mount_point%/*}" &&
      umount -l "$mount_point"
  done </proc/mounts
  pids=$(leftover_pids)
  if [ -n "$pids" ]; then
    say "stopping what a killed run of this test left: $(echo $pids)"
    kill -9 $pids 2>/dev/null
  fi
}

# A killed run's folder and brick log; only with the lock held, when no run
# can be making its folder.
remove_leftover_folders() {
  for folder in /tmp/"$prefix".*/; do
    folder=${folder%/}
    [ -d "$folder" ] && run_ended "$folder" && ! grep -q " $folder/" /proc/mounts || continue
    rm -rf "$folder"
    rm -f "/var/log/glusterfs/bricks/$(echo "${folder#/}" | tr / -)-brick.log"
  done
}

exec 9>"/run/lock/$prefix.lock" 2>/dev/null || exec 9>"/tmp/$prefix.lock"
if ! flock -w 5 9; then
  stop_leftovers  # not had at once: perhaps a killed run's daemons hold it
  flock -w 1200 9 || fail "another run of this test held its lock for 20 minutes"
fi
stop_leftovers
remove_leftover_folders
for _ in $(seq 50); do port_taken || break; sleep 0.2; done
port_taken && fail "TCP port 24007 is taken by another program, not this test's glusterd (a glusterd service? systemctl stop glusterd): it cannot run beside it"

work=$(mktemp -d "/tmp/$prefix.XXXXXX") || fail "no temporary folder"
brick=$work/brick
mounts=("$work/machine-a" "$work/machine-b")
glusterd_pid=
client_pids=()
brick_log=/var/log/glusterfs/bricks/$(echo "${brick#/}" | tr / -).log

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  for m in "${mounts[@]}"; do
    mountpoint -q "$m" 2>/dev/null && { umount "$m" 2>/dev/null || umount -l "$m"; }
  done
  for pid in "${client_pids[@]}"; do wait "$pid" 2>/dev/null; done
  if [ -n "$glusterd_pid" ]; then
    timeout 30 gluster --glusterd-sock="$work/run/glusterd.socket" --log-file="$work/log/cli.log" --mode=script \
      volume stop "$volume" force >/dev/null 2>&1
    kill "$glusterd_pid" 2>/dev/null
    wait "$glusterd_pid" 2>/dev/null
  fi
  # The brick process, should the volume's stop not have ended it.
  for pidfile in "$work"/run/vols/*/*.pid; do
    [ -f "$pidfile" ] && kill -9 "$(cat "$pidfile")" 2>/dev/null
  done
  rm -f "$brick_log"
  local still_mounted=0
  for m in "${mounts[@]}"; do mountpoint -q "$m" 2>/dev/null && still_mounted=1; done
  if [ $still_mounted = 0 ]; then
    rm -rf "$work"
  else
    echo "left $work: a mount in it did not go"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work"/{glusterd,run,log} "$brick" "${mounts[@]}"
echo $$ >"$work/owner"

# glusterd with folders of its own, in the foreground of a child of this
# script, so that its number is known and nothing of the host's set-up is used.
cat >"$work/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $work/glusterd
    option run-directory $work/run
    option glusterd-sockfile $work/run/glusterd.socket
    option transport-type socket
    option transport.socket.listen-port 24007
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
# (The daemons do not get the lock's descriptor: one left running must not hold it.)
glusterd -N -f "$work/glusterd.vol" -l "$work/log/glusterd.log" -p "$work/run/glusterd.pid" 9>&- &
glusterd_pid=$!
for _ in $(seq 100); do
  [ -S "$work/run/glusterd.socket" ] && port_taken && break
  kill -0 "$glusterd_pid" 2>/dev/null || break
  sleep 0.2
done
[ -S "$work/run/glusterd.socket" ] && port_taken ||
  fail "glusterd did not start; its log ends: $(tail -n 5 "$work/log/glusterd.log" 2>/dev/null)"

gl() { timeout 60 gluster --glusterd-sock="$work/run/glusterd.socket" --log-file="$work/log/cli.log" --mode=script "$@"; }

# The brick must be named by an address of this host; a brick on the root
# file system needs "force".
host=$(hostname)
getent hosts "$host" >/dev/null || fail "this host's name $host has no address (add it to /etc/hosts): a brick is named by it"
gl volume create "$volume" "$host:$brick" force >/dev/null || fail "volume create: $(tail -n 3 "$work/log/cli.log")"
# Reads under a lock must reach the brick: no translator may answer from what it read before.
for option in performance.quick-read performance.stat-prefetch performance.open-behind; do
  gl volume set "$volume" "$option" off >/dev/null || fail "volume set $option off failed"
done
gl volume start "$volume" >/dev/null || fail "volume start: $(grep ' E ' "$work/log/glusterd.log" | tail -n 3)"

# The two "machines": the kernel keeps no page, attribute or name of the
# volume's files across opens.
for m in "${mounts[@]}"; do
  glusterfs -N --volfile-server="$host" --volfile-id="$volume" --fopen-keep-cache=off --attribute-timeout=0 \
    --entry-timeout=0 -l "$work/log/$(basename "$m").log" "$m" 9>&- &
  client_pids+=($!)
done
for m in "${mounts[@]}"; do
  for _ in $(seq 100); do mountpoint -q "$m" && [ -d "$m/." ] && break; sleep 0.2; done
  mountpoint -q "$m" || fail "$m was not mounted; its log ends: $(tail -n 5 "$work/log/$(basename "$m").log")"
done
echo probe >"${mounts[0]}/probe" && [ "$(cat "${mounts[1]}/probe")" = probe ] ||
  fail "a file written through one mount is not read through the other"
rm -f "${mounts[0]}/probe"
say "volume $volume on $host:$brick, mounted at ${mounts[*]}"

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
  "$bin/brontel" 0 60 "$caller" X X 1 0 0 "$dir" 'C:\TAG\' NOOUT </dev/null >/dev/null 2>"$work/log/el-$node.err"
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
# The day totals: none lost; the killed brontupd may have counted its call
# twice only in the moment between its two writes (the README says so).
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
leftovers=$(find "$board_a/board" \( -name '*.tmp' -o -iname EXITINFO.BBS -o -iname DOORBASE.OLD \) -print)
[ -z "$leftovers" ] || fail "left over after the calls: $leftovers"
echo "gluster test: 0 lost, every file whole"
