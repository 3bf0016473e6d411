#!/usr/bin/env bash
# Runs CI (.ci/run) as on a clean 2-core Debian machine: a fresh minimal
# Debian 12 made with debootstrap under build-ci/, a clone of the committed
# HEAD inside it, and the whole run pinned to two cores (taskset -c 0,1). The
# package installs of scripts/test.sh are part of the time. Needs root and
# the Debian archive; prints test.sh's lines and the wall time, and keeps the
# log in build-ci/run.log. Not part of the tests: it measures them.
#
#   scripts/ci_clean_machine.sh          CPUS=0,1 by default
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ci="$root/build-ci"
system="$ci/root"
cpus=${CPUS:-0,1}

[ "$(id -u)" -eq 0 ] || { echo "ci_clean_machine: needs root" >&2; exit 1; }
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap

# The processes still running inside the system (started by this run).
inside() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$system" ] && echo "${p#/proc/}"
  done
  return 0
}

unmount_all() {
  local pids
  pids=$(inside)
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    kill $pids 2>/dev/null || true
    sleep 2
    pids=$(inside)
    # shellcheck disable=SC2086
    [ -z "$pids" ] || kill -9 $pids 2>/dev/null || true
    sleep 1
  fi
  for dir in dev proc sys tmp; do
    mountpoint -q "$system/$dir" && umount -R "$system/$dir"
  done
  return 0
}
trap unmount_all EXIT

unmount_all
rm -rf "$ci"
mkdir -p "$ci"
debootstrap --variant=minbase bookworm "$system" http://deb.debian.org/debian >"$ci/debootstrap.log" 2>&1
git clone -q "$root" "$system/ci"
cp /etc/resolv.conf "$system/etc/resolv.conf"
mount -t proc proc "$system/proc"
mount --rbind /dev "$system/dev"
mount -t sysfs sys "$system/sys"
mount -t tmpfs tmpfs "$system/tmp"

echo "ci_clean_machine: $(git -C "$system/ci" log --oneline -1) on CPUs $cpus"
started=$(date +%s)
status=0
taskset -c "$cpus" chroot "$system" /usr/bin/env -i HOME=/root TERM=xterm \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /ci && .ci/run' 2>&1 | tee "$ci/run.log" || status=$?
elapsed=$(($(date +%s) - started))
left=$(inside)
if [ -n "$left" ]; then
  echo "ci_clean_machine: left running after .ci/run:"
  for pid in $left; do echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"; done
fi
echo "ci_clean_machine: .ci/run ended with status $status after $((elapsed / 60))m$(printf %02d $((elapsed % 60)))s"
exit "$status"
