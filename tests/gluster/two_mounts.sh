# Sourced: a GlusterFS volume on this host, mounted twice through FUSE as two
# machines would mount it, with the settings of the README's guide. On return
# ${mounts[0]} and ${mounts[1]} are the mounts, $work a folder of its own (the
# brick, glusterd's working, run and log folders), and an EXIT trap unmounts
# and stops the daemons on every way out. The caller defines fail and say.
#
# Needs root, /dev/fuse and glusterfs-server and glusterfs-client (installed
# by scripts/install-deps with BRONT_TEST_DEPS=1); fails saying which is
# missing. glusterd's port (24007) is fixed, so the users of this file take
# turns through a lock file; what a killed run left is stopped first.
prefix=bront-gluster-test   # the name of every folder made here
volume=bront

if [ "$(id -u)" -ne 0 ]; then
  # CI runs as root and must run this test; a developer's run without root
  # shows it as skipped, with the reason in the test's output.
  [ "${CI:-}" = true ] && fail "glusterd runs here and FUSE file systems are mounted: run this as root"
  echo "SKIPPED: glusterd runs here and FUSE file systems are mounted: run the tests as root to include this one"
  exit 77
fi
[ -c /dev/fuse ] || fail "/dev/fuse is missing, so no FUSE mount can be made (load the fuse module; in a container, pass the device /dev/fuse)"
for tool in glusterd gluster glusterfs; do
  command -v "$tool" >/dev/null ||
    fail "$tool is not installed: as root, BRONT_TEST_DEPS=1 bash scripts/install-deps installs glusterfs-server and glusterfs-client"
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
    cmd=$(tr '\0' ' ' 2>/dev/null <"$proc/cmdline") || continue  # a process gone meanwhile: no word of it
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

{ exec 9>"/run/lock/$prefix.lock"; } 2>/dev/null || exec 9>"/tmp/$prefix.lock"  # the braces keep stderr for the rest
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

