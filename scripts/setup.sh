#!/bin/sh
# Installs from Debian's packages what korandel needs, without questions. `setup.sh run`: what building and
# running the program needs; `setup.sh package`: that and what making its Debian package needs; `setup.sh test`
# (the default): that and what the README's test command needs; `setup.sh ci`: that and what the longer checks
# of scripts/ci-checks.sh need (clang for the fuzz targets, the sanitizers' run-time, the page and the browser
# that tests it); `setup.sh web`: what making the page alone needs (scripts/build-web.sh).
# Only missing packages are installed, as root or through sudo; without either it says what root must run.
set -e
run_packages="cmake g++ make pkg-config libsdl2-dev libsdl2-image-dev libstb-dev libspng-dev libjpeg62-turbo-dev liblcms2-dev zlib1g-dev console-setup-linux gzip scdoc"
package_packages="dpkg-dev file"
test_packages="libx11-dev libgtest-dev googletest libbenchmark-dev
  xvfb xfonts-base xdotool x11-apps xterm imagemagick time tmux strace
  groff-base man-db lintian gdb"
ci_packages="git clang-16 libclang-rt-16-dev debootstrap"
# The page: emscripten, with its system libraries prebuilt, the console fonts its patterns letter text in, and
# Debian's chromium driven through selenium to test it. They weigh 1.6 GB, more than the rest of the tests' packages, so the README's test command goes without.
web_packages="emscripten pkg-config libstb-dev console-setup-linux gzip"
web_test_packages="chromium chromium-driver python3-selenium"
case "${1:-test}" in
  run) packages="$run_packages" ;;
  package) packages="$run_packages $package_packages" ;;
  test) packages="$run_packages $package_packages $test_packages" ;;
  ci) packages="$run_packages $package_packages $test_packages $ci_packages $web_packages $web_test_packages" ;;
  web) packages="$web_packages" ;;
  *) echo "usage: $0 [run|package|test|ci|web]" >&2; exit 2 ;;
esac
missing=""
for p in $packages; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
# Recommended packages are left out (the tests need none of them), and debconf asks nothing: the keyboard
# questions that console-setup-linux brings take their defaults.
install="apt-get install -y -qq --no-install-recommends$missing"
if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "korandel needs Debian packages that are not installed, and installing them takes root" \
    "(there is no sudo)." >&2
  echo "As root, run:" >&2
  echo "  apt-get update && DEBIAN_FRONTEND=noninteractive $install" >&2
  echo "and then this command again." >&2
  exit 1
fi
$as_root apt-get update -qq || true
# shellcheck disable=SC2086 # the package names are separate words
$as_root env DEBIAN_FRONTEND=noninteractive $install
