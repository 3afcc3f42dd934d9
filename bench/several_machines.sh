#!/bin/bash
# Nodes on several machines: the door's data directory on a GlusterFS volume shared by two
# machines, each with its doors voting through its own mount, beside the same storms on local
# disk. Figures only: it never fails a build, and no test suite runs it.
#
#   bench/several_machines.sh [path/to/JXVoTe]       (or JXVOTE=path/to/JXVoTe)
#
# Needs root, /dev/fuse, network namespaces, a C compiler (for bench/lock_wait_probe.c) and
# Debian's glusterfs-server, glusterfs-client and iproute2. The two machines are two network
# namespaces on this host joined by a veth pair (10.26.0.1 and 10.26.0.2, reachable from nowhere
# else), each with a glusterd of its own (its state, logs and sockets in its own mount namespace)
# and one brick of the replica-2 volume, and each mounting the volume with the options the
# README gives for it. Storms (each door on a pty, as a BBS starts it, node numbers unique
# across the machines):
#   1, 4 and 8 doors a machine, each storm also on local disk with as many doors;
#   4 doors a machine, half the doors SIGKILLed while they store a vote, each called again;
#   4 doors a machine while another program holds the question file 600 ms of every second
#   (and the same on local disk).
# Every vote is checked in the files, through both mounts. Then everything is taken down again:
# mounts, daemons, namespaces, links, bricks. Settings (environment):
#   STORM_VOTES    votes a caller in the storms (100)
#   HOLDER_VOTES   votes a caller beside the holder (10)
#   STORM_SECONDS  the longest a storm may take; a caller out of time hangs up (120)
#   STORMS         which storms: any of 1 4 8 (doors a machine) kill holder ("1 4 8 kill holder")
#   MOUNT_OPTIONS  the mount options (direct-io-mode=enable,attribute-timeout=0,...; empty: none)
#   VOLUME_OFF     the volume options turned off (performance.quick-read ... cluster.eager-lock;
#                  empty: GlusterFS's defaults)
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
door=${1:-${JXVOTE:-$top/build/JXVoTe}}
votes=${STORM_VOTES:-100}
holder_votes=${HOLDER_VOTES:-10}
storm_seconds=${STORM_SECONDS:-120}
storms=${STORMS:-1 4 8 kill holder}
mount_options=${MOUNT_OPTIONS-direct-io-mode=enable,attribute-timeout=0,entry-timeout=0,negative-timeout=0}
volume_off=${VOLUME_OFF-performance.quick-read performance.open-behind performance.stat-prefetch performance.write-behind cluster.eager-lock}
volume=jxvotes
machines="a b"

say() { echo "several machines: $*" >&2; }

missing=""
[ "$(id -u)" = 0 ] || missing="$missing root;"
[ -c /dev/fuse ] || modprobe fuse 2>/dev/null
[ -c /dev/fuse ] || missing="$missing /dev/fuse;"
for command in glusterd gluster mount.glusterfs ip nsenter unshare python3 cc; do
    command -v "$command" >/dev/null 2>&1 || missing="$missing $command;"
done
[ -x "$door" ] || missing="$missing the door at $door;"
if [ -n "$missing" ]; then
    echo "several machines: not run, missing:$missing"
    echo "  (as root: apt-get install glusterfs-server glusterfs-client iproute2 gcc)"
    exit 0
fi
door=$(cd "$(dirname "$door")" && pwd)/$(basename "$door")

work=$(mktemp -d "${TMPDIR:-/var/tmp}/jxv-machines.XXXXXX")
tag=$$
declare -A namespace address link glusterd_pid
n=1
for m in $machines; do
    namespace[$m]=jxvote-$tag-$m
    address[$m]=10.26.0.$n
    link[$m]=jxv$tag$m
    n=$((n + 1))
done
driver=""
fusectl_mounted=""

# The FUSE connection of a mount point (its device minor in /proc/self/mountinfo), for the abort
# that frees a wedged mount.
fuse_connection() {
    awk -v point="$1" '$5 == point { split($3, device, ":"); print device[2] }' /proc/self/mountinfo
}

take_down() {
    trap - EXIT INT TERM HUP
    say "taking everything down"
    if [ -n "$driver" ] && kill -0 "$driver" 2>/dev/null; then
        # A storm overran its time: doors stuck in the kernel on a wedged mount are freed only
        # by aborting the FUSE connection.
        for m in $machines; do
            c=$(fuse_connection "$work/$m/mnt")
            [ -n "$c" ] && echo 1 >"/sys/fs/fuse/connections/$c/abort" 2>/dev/null
        done
        kill -KILL -- "-$driver" 2>/dev/null
        wait "$driver" 2>/dev/null
    fi
    for m in $machines; do
        point=$work/$m/mnt
        [ -n "$(fuse_connection "$point")" ] || continue
        if ! umount "$point" 2>/dev/null; then
            c=$(fuse_connection "$point")
            [ -n "$c" ] && echo 1 >"/sys/fs/fuse/connections/$c/abort" 2>/dev/null
            umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null
        fi
    done
    # Every process in a machine's namespace is one this script started there: its glusterd,
    # the bricks and self-heal daemon glusterd started, and the mount's FUSE client.
    for m in $machines; do
        [ -e "/run/netns/${namespace[$m]}" ] || continue
        for pid in $(ip netns pids "${namespace[$m]}" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null; done
    done
    for _ in $(seq 1 20); do
        left=""
        for m in $machines; do
            [ -e "/run/netns/${namespace[$m]}" ] && left="$left$(ip netns pids "${namespace[$m]}" 2>/dev/null)"
        done
        [ -z "$left" ] && break
        sleep 0.5
    done
    for m in $machines; do
        [ -e "/run/netns/${namespace[$m]}" ] || continue
        for pid in $(ip netns pids "${namespace[$m]}" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    done
    sleep 0.5
    for m in $machines; do
        [ -e "/run/netns/${namespace[$m]}" ] && ip netns delete "${namespace[$m]}"
        ip link show "${link[$m]}" >/dev/null 2>&1 && ip link delete "${link[$m]}"
    done
    [ -n "$fusectl_mounted" ] && umount /sys/fs/fuse/connections 2>/dev/null
    # Left behind, if anything: a mount, a process, a namespace or a link.
    left=""
    grep -q " $work/" /proc/self/mountinfo && left="$left mounts;"
    for m in $machines; do
        [ -e "/run/netns/${namespace[$m]}" ] && left="$left namespace ${namespace[$m]};"
        ip link show "${link[$m]}" >/dev/null 2>&1 && left="$left link ${link[$m]};"
    done
    for pid in "${glusterd_pid[@]}"; do kill -0 "$pid" 2>/dev/null && left="$left glusterd $pid;"; done
    if [ -z "$left" ]; then
        rm -rf "$work"
        echo "taken down: both mounts, every GlusterFS daemon, both namespaces and the veth pair; bricks removed"
    else
        echo "taken down, but left behind:$left (files in $work)"
    fi
}
trap take_down EXIT
trap 'exit 1' INT TERM HUP

gluster_on() { # machine, gluster command...: the command line tool talking to that machine's glusterd
    m=$1
    shift
    nsenter -t "${glusterd_pid[$m]}" -m -n gluster --mode=script "$@"
}

fail() {
    echo "several machines: set-up failed: $*"
    for m in $machines; do
        for log in "$work/$m"/log/glusterd.log "$work/$m"/client.log; do
            [ -f "$log" ] && { echo "--- last lines of $log"; tail -n 5 "$log"; }
        done
    done
    exit 0
}

# The FUSE connections' control files, for the abort that frees a wedged mount (systemd mounts
# them at boot; elsewhere they may be missing).
if ! mountpoint -q /sys/fs/fuse/connections; then
    mount -t fusectl fusectl /sys/fs/fuse/connections 2>/dev/null && fusectl_mounted=1
fi
say "two machines: network namespaces ${namespace[a]} and ${namespace[b]}, veth ${link[a]}-${link[b]}"
ip link add "${link[a]}" type veth peer name "${link[b]}" || fail "no veth pair"
for m in $machines; do
    ip netns add "${namespace[$m]}" || fail "no network namespace ${namespace[$m]}"
    ip link set "${link[$m]}" netns "${namespace[$m]}" &&
        ip -n "${namespace[$m]}" addr add "${address[$m]}/24" dev "${link[$m]}" &&
        ip -n "${namespace[$m]}" link set lo up &&
        ip -n "${namespace[$m]}" link set "${link[$m]}" up || fail "network of machine $m"
done

# Each machine's glusterd keeps its state in /var/lib/glusterd, logs in /var/log/glusterfs and
# sockets in /run, as on a machine of its own: here these are its own directories, bound over
# those paths in a mount namespace of its own (the bricks and daemons it starts inherit it).
for m in $machines; do
    d=$work/$m
    mkdir -p "$d/lib" "$d/log" "$d/run/gluster" "$d/brick" "$d/mnt"
    cp -a /var/lib/glusterd/hooks /var/lib/glusterd/groups "$d/lib/" 2>/dev/null
    nsenter --net="/run/netns/${namespace[$m]}" unshare --mount --propagation private \
        sh -c 'mount --bind "$1/lib" /var/lib/glusterd && mount --bind "$1/log" /var/log/glusterfs &&
               mount --bind "$1/run" /run && exec glusterd -N' glusterd "$d" </dev/null >"$d/glusterd.out" 2>&1 &
    glusterd_pid[$m]=$!
done
for m in $machines; do
    for _ in $(seq 1 60); do
        gluster_on "$m" volume list >/dev/null 2>&1 && break
        sleep 0.5
    done
    gluster_on "$m" volume list >/dev/null 2>&1 || fail "glusterd of machine $m does not answer"
done
gluster_on a peer probe "${address[b]}" >/dev/null || fail "peer probe"
for _ in $(seq 1 60); do
    [ "$(gluster_on a peer status 2>/dev/null | grep -c 'Peer in Cluster (Connected)')" = 1 ] &&
        [ "$(gluster_on b peer status 2>/dev/null | grep -c 'Peer in Cluster (Connected)')" = 1 ] && break
    sleep 0.5
done
gluster_on a volume create "$volume" replica 2 "${address[a]}:$work/a/brick" "${address[b]}:$work/b/brick" \
    force >/dev/null || fail "volume create"
for option in $volume_off; do
    gluster_on a volume set "$volume" "$option" off >/dev/null || fail "volume set $option off"
done
gluster_on a volume start "$volume" >/dev/null || fail "volume start"
for _ in $(seq 1 60); do
    # Bricks online: in the XML status, the nodes with a path (not the daemons) and status 1.
    online=$(gluster_on a volume status "$volume" --xml 2>/dev/null |
        awk '/<path>\//{brick = 1} /<path>[^\/]/{brick = 0} /<status>1<\/status>/{if (brick) n++; brick = 0} END {print n + 0}')
    [ "$online" = 2 ] && break
    sleep 0.5
done
for m in $machines; do
    nsenter --net="/run/netns/${namespace[$m]}" mount -t glusterfs \
        -o "${mount_options:+$mount_options,}log-file=$work/$m/client.log" "${address[$m]}:/$volume" "$work/$m/mnt" ||
        fail "mount on machine $m"
done
echo ready >"$work/a/mnt/.ready"
for _ in $(seq 1 60); do
    [ "$(cat "$work/b/mnt/.ready" 2>/dev/null)" = ready ] && break
    sleep 0.5
done
[ "$(cat "$work/b/mnt/.ready" 2>/dev/null)" = ready ] || fail "a file written through machine a is not seen through machine b"
rm -f "$work/a/mnt/.ready"
mkdir -p "$work/local"

version=$(glusterfs --version 2>/dev/null | head -n 1)
echo "door: $door ($(sha256sum "$door" | cut -c1-12), $(date -u -r "$door" '+%Y-%m-%d %H:%M UTC'))"
echo "two machines: ${namespace[a]} (${address[a]}) and ${namespace[b]} (${address[b]}) joined by veth;" \
    "$version, volume $volume replica 2, one brick each"
echo "  volume options off: ${volume_off:-none, the defaults of GlusterFS}"
echo "  mount options: ${mount_options:-none}"

# The storms run in a session of their own, so that a wedged mount can be handled: past its
# time a storm's doors are freed by aborting the FUSE connections (see take_down).
progress=$work/progress
setsid python3 - "$top/bench" "$door" "$work/a/mnt" "$work/b/mnt" "$work/local" "$votes" \
    "$holder_votes" "$storm_seconds" "$progress" "$storms" <<'PYTHON' &
import errno
import fcntl
import os
import signal
import sys
import tempfile
import time

bench, door, mount_a, mount_b, local, votes, holder_votes, seconds, progress, storms = sys.argv[1:]
storms = storms.split()
votes, holder_votes, seconds = int(votes), int(holder_votes), int(seconds)
sys.path.insert(0, bench)
import vote_storm  # noqa: E402


def lock_test():
    """flock across the machines: exclusive through A blocks B; shared with shared is granted."""
    path_a, path_b = os.path.join(mount_a, "lock-test"), os.path.join(mount_b, "lock-test")
    with open(path_a, "w"):
        pass
    a, b = os.open(path_a, os.O_RDWR), os.open(path_b, os.O_RDWR)
    results = []
    for mine, theirs, expected in ((fcntl.LOCK_EX, fcntl.LOCK_SH, False),
                                   (fcntl.LOCK_EX, fcntl.LOCK_EX, False),
                                   (fcntl.LOCK_SH, fcntl.LOCK_EX, False),
                                   (fcntl.LOCK_SH, fcntl.LOCK_SH, True)):
        fcntl.flock(a, mine)
        try:
            fcntl.flock(b, theirs | fcntl.LOCK_NB)
            granted = True
            fcntl.flock(b, fcntl.LOCK_UN)
        except OSError as error:
            granted = False if error.errno in (errno.EWOULDBLOCK, errno.EAGAIN) else None
        fcntl.flock(a, fcntl.LOCK_UN)
        results.append(granted == expected)
    os.close(a)
    os.close(b)
    os.unlink(path_a)
    return all(results)


rows = []
running = []


def summary():
    print()
    width = max(len(r[0]) for r in rows)
    print("%-*s  %5s  %10s  %13s  %s" % (width, "storm", "doors", "votes/s", "longest wait",
                                         "check"))
    for label, doors, rate, wait, verdict in rows:
        print("%-*s  %5d  %10.1f  %13s  %s" % (width, label, doors, rate, wait, verdict))
    sys.stdout.flush()


def overran(number, frame):
    """The script gave up on a storm that overran its time: the table so far."""
    if running:
        rows.append((running[0][0], running[0][1], 0.0, "-", "WEDGED: did not finish"))
    summary()
    os._exit(0)


def run(label, doors, places, count, **options):
    runs = 2 if options.get("twice", True) else 1
    with open(progress, "w") as f:
        f.write("%d %s\n" % (time.time() + runs * (seconds + 60), label))
    running[:] = [(label, doors)]
    result = vote_storm.storm(door, label, doors, count, True, probe, work, places=places,
                              seconds=seconds, **options)
    running.clear()
    waits = result["waits"]
    rows.append((label, doors, result["rate"],
                 "%.1f ms" % (waits["longest_us"] / 1000.0) if waits else "-",
                 "every vote counted" if result["ok"] else "PROBLEMS (above)"))
    sys.stdout.flush()


signal.signal(signal.SIGTERM, overran)
with tempfile.TemporaryDirectory(prefix="several-machines-") as work:
    probe = vote_storm.build_probe(work)
    print("machine: %d processors, load average %s before the storms"
          % (os.cpu_count() or 0, " ".join("%.2f" % v for v in os.getloadavg())))
    print("flock through mount A and mount B: %s" % (
        "exclusive blocks exclusive and shared both ways, shared with shared granted"
        if lock_test() else "NOT AS EXPECTED: the doors' locks do not cross the machines"))
    print("storms: %d votes a caller (beside the holder %d) on a 700-question file; each door on a "
          "pty; node numbers 1 to n, the first half on machine a" % (votes, holder_votes))
    sys.stdout.flush()
    machines = [mount_a, mount_b]
    for per_machine in (1, 4, 8):
        if str(per_machine) in storms:
            doors = 2 * per_machine
            run("%d doors, local disk" % doors, doors, [local], votes)
            run("%d doors, %d a machine" % (doors, per_machine), doors, machines, votes)
    if "kill" in storms:
        run("8 doors, 4 a machine, 4 killed", 8, machines, votes, kills=4, twice=False)
    if "holder" in storms:
        run("8 doors, local disk, 600 ms holder", 8, [local], holder_votes, holder=(600, 1000),
            twice=False)
        run("8 doors, 4 a machine, 600 ms holder", 8, machines, holder_votes,
            holder=(600, 1000), twice=False)
    print("machine: load average %s after the storms"
          % " ".join("%.2f" % v for v in os.getloadavg()))
    summary()
PYTHON
driver=$!
while kill -0 "$driver" 2>/dev/null; do
    sleep 1
    deadline=$(cut -d' ' -f1 "$progress" 2>/dev/null)
    if [ -n "$deadline" ] && [ "$(date +%s)" -gt "$deadline" ]; then
        echo "the storm \"$(cut -d' ' -f2- "$progress")\" overran its time; processes working on the mounts:"
        for proc in /proc/[0-9]*; do
            case $(readlink "$proc/cwd" 2>/dev/null) in "$work"/?/mnt*) ;; *) continue ;; esac
            echo "  ${proc#/proc/} state $(awk '{print $3}' "$proc/stat" 2>/dev/null)," \
                "in the kernel at $(awk '{sub(/\+.*/, "", $2); print $2}' "$proc/stack" 2>/dev/null | head -n 3 | paste -sd' ')" \
                "($(tr '\0' ' ' <"$proc/cmdline" | cut -c1-40))"
        done
        echo "  (a wedged mount: the FUSE connections are aborted to free them)"
        kill -TERM "$driver" 2>/dev/null
        sleep 2
        break
    fi
done
kill -0 "$driver" 2>/dev/null || { wait "$driver"; driver=""; }
exit 0
