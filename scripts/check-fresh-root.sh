#!/bin/sh
# Tries the README's commands as a new user would, on fresh minimal Debian 12 roots made by debootstrap, and
# prints what they cost. For each set-up mode (run, package, test) a fresh root gets a copy of this checkout's
# last commit and runs its command there: the packages and megabytes installed and the wall time. The run mode
# then starts korandel through the run command; the package mode makes the package; the test mode runs the
# README's test command cold (packages, build and suite), then warm, as root and then as a user who is not root;
# the web mode makes the page, as root and then as a user who is not root.
# Run it by hand, as root, with Debian's mirror reachable (it needs debootstrap: scripts/setup.sh ci installs
# it); it takes a while and leaves its roots in KORANDEL_FRESH_ROOTS (/var/tmp/korandel-fresh-roots).
#   scripts/check-fresh-root.sh [MODE...]     (run, package and test by default; web too on request)
set -e
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "check-fresh-root.sh: run it as root (it makes and enters chroots)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "check-fresh-root.sh: install debootstrap" >&2; exit 2; }
roots="${KORANDEL_FRESH_ROOTS:-/var/tmp/korandel-fresh-roots}"
mirror="${KORANDEL_MIRROR:-http://deb.debian.org/debian}"
mkdir -p "$roots"
[ -x "$roots/base/bin/sh" ] || debootstrap --variant=minbase bookworm "$roots/base" "$mirror" >/dev/null

# Runs a command in a root as root (or, with --as NAME, as that user), with /proc and /dev mounted.
in_root() {
  root="$1"
  shift
  user=root
  if [ "$1" = --as ]; then user="$2"; shift 2; fi
  mount -t proc proc "$root/proc"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  status=0
  chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/tmp LANG=C.UTF-8 \
    TERM=xterm setpriv --reuid="$user" --regid="$user" --init-groups -- "$@" || status=$?
  umount "$root/dev/pts" "$root/dev" "$root/proc"
  return $status
}

# A user who is not root, in a checkout of their own in a root, with the packages already there.
user_checkout() {
  in_root "$1" useradd --create-home --home-dir /home/user user
  mkdir -p "$1/home/user/korandel"
  git -c safe.directory="$(pwd)" archive HEAD | tar -x -C "$1/home/user/korandel"
  in_root "$1" chown -R user:user /home/user/korandel
}

seconds() { date +%s; }
report() { printf '%-8s %s\n' "$1" "$2"; }

for mode in ${*:-run package test}; do
  root="$roots/$mode"
  rm -rf "$root"
  cp -a "$roots/base" "$root"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mkdir -p "$root/src/korandel"
  git -c safe.directory="$(pwd)" archive HEAD | tar -x -C "$root/src/korandel"
  before_packages="$(in_root "$root" dpkg-query -W -f='.\n' | wc -l)"
  before_mb="$(du -sm "$root" | cut -f1)"
  start="$(seconds)"
  in_root "$root" /src/korandel/scripts/setup.sh "$mode" >"$roots/$mode-setup.log" 2>&1
  installed="$(($(in_root "$root" dpkg-query -W -f='.\n' | wc -l) - before_packages))"
  report "$mode" "setup: $installed packages, $(($(du -sm "$root" | cut -f1) - before_mb)) MB, $(($(seconds) - start)) s"
  case "$mode" in
    run)
      start="$(seconds)"
      in_root "$root" sh -c 'mkdir -p /tmp/pictures && cd /tmp/pictures && printf "3\n" | /src/korandel/scripts/run.sh' \
        >"$roots/run-command.log" 2>&1
      report run "the run command built and ended korandel (status 0) in $(($(seconds) - start)) s" ;;
    package)
      start="$(seconds)"
      in_root "$root" /src/korandel/scripts/package.sh >"$roots/package-command.log" 2>&1
      report package "made $(basename "$(tail -n 1 "$roots/package-command.log")") in $(($(seconds) - start)) s" ;;
    web)
      start="$(seconds)"
      in_root "$root" /src/korandel/scripts/build-web.sh >"$roots/web-command.log" 2>&1
      report web "made $(basename "$(tail -n 1 "$roots/web-command.log")") ($(du -k "$root/src/korandel/build-web/korandel.html" | cut -f1) KiB), cold, in $(($(seconds) - start)) s"
      user_checkout "$root"
      start="$(seconds)"
      in_root "$root" --as user /home/user/korandel/scripts/build-web.sh >"$roots/web-user.log" 2>&1
      report web "made it as a user, cold, in $(($(seconds) - start)) s" ;;
    test)
      start="$(seconds)"
      in_root "$root" env CI=true /src/korandel/scripts/test.sh >"$roots/test-cold.log" 2>&1
      report test "the test command, cold, after the set-up: $(($(seconds) - start)) s"
      start="$(seconds)"
      in_root "$root" env CI=true /src/korandel/scripts/test.sh >"$roots/test-warm.log" 2>&1
      report test "the test command, warm: $(($(seconds) - start)) s"
      user_checkout "$root"
      start="$(seconds)"
      in_root "$root" --as user env CI=true /home/user/korandel/scripts/test.sh >"$roots/test-user.log" 2>&1
      report test "the test command as a user, cold: $(($(seconds) - start)) s" ;;
  esac
done
