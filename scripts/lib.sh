# shellcheck shell=bash
# Sourced by every script: sets root to the repository's folder and gives the steps the scripts
# share.
#
# kiv_build_dir NAME: prints the script's build folder, KIV_BUILD_DIR when it is set, else
#   build/NAME, as a whole path (the tests and the fuzz runs read it from other folders).
# kiv_configure DIR CMAKE_ARGUMENTS...: configures the build folder DIR of the repository with
#   Ninja and the arguments given, printing only CMake's warnings and errors.
# kiv_build_bench_program DIR TARGET: configures DIR as a Release build of the library and its
#   benchmarks and builds TARGET in it, with KIV_BENCH_BUILD_JOBS compile jobs (default 3).
# kiv_apt_install PKG...: installs the Debian packages that are not installed yet, after an
#   apt-get update (through sudo when not root); nothing when every one is there.
# fetch_debian_packages DIR PKG...: downloads each package with apt-get download into DIR/debs
#   and unpacks it with dpkg -x into DIR/root. Kept between runs: a package already unpacked is
#   not fetched again, a .deb already downloaded is not downloaded again. When a download fails,
#   apt's lists are refreshed once and it is tried again. Returns 1 when a package cannot be
#   downloaded and 2 when a .deb cannot be unpacked, with fetch_failed naming the package or the
#   .deb; the caller says what that means.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

kiv_build_dir() {
  realpath -m -- "${KIV_BUILD_DIR:-$root/build/$1}"
}

kiv_configure() {
  local dir="$1"
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

kiv_build_bench_program() {
  kiv_configure "$1" -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_GUI=OFF -DKIV_BUILD_TESTS=OFF \
    -DKIV_BUILD_BENCH=ON
  ninja -C "$1" -j "${KIV_BENCH_BUILD_JOBS:-3}" "$2" >/dev/null
}

# The command that runs apt as root: sudo when the caller is not root.
kiv_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

kiv_apt_install() {
  [ $# -gt 0 ] || return 0
  # One question to dpkg for every package (one call each costs seconds on a busy machine): it
  # lists those it knows, by name and by name with architecture, and stays quiet about others.
  local pkg status name archname missing=()
  local -A installed=()
  while IFS=$'\t' read -r status name archname; do
    [ "$status" = 'install ok installed' ] || continue
    installed["$name"]=1
    [ -z "$archname" ] || installed["$archname"]=1
  done < <(dpkg-query -W -f='${Status}\t${Package}\t${binary:Package}\n' "$@" 2>/dev/null || true)
  for pkg in "$@"; do
    [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  printf '%s: installing %s\n' "$(basename "$0")" "${missing[*]}" >&2
  kiv_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  kiv_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# shellcheck disable=SC2034  # fetch_failed is read by the caller
fetch_debian_packages() {
  local dir="$1" pkg deb updated=0
  shift
  mkdir -p "$dir/debs" "$dir/root" || return 1
  for pkg in "$@"; do
    [ -f "$dir/root/.$pkg.unpacked" ] && continue
    if ! compgen -G "$dir/debs/${pkg}_*.deb" >/dev/null; then
      printf '%s: downloading %s\n' "$(basename "$0")" "$pkg" >&2
      # apt's sandbox user may not write here; the download then runs as the caller, which is
      # fine.
      if ! (cd "$dir/debs" && apt-get download -qq "$pkg" 2>/dev/null); then
        if [ "$updated" -eq 0 ]; then
          kiv_as_root apt-get update -qq || true
          updated=1
        fi
        if ! (cd "$dir/debs" && apt-get download -qq "$pkg" 2>/dev/null); then
          fetch_failed="$pkg"
          return 1
        fi
      fi
    fi
    for deb in "$dir/debs/${pkg}"_*.deb; do
      if ! dpkg -x "$deb" "$dir/root"; then
        fetch_failed="$deb"
        return 2
      fi
    done
    touch "$dir/root/.$pkg.unpacked"
  done
}
