# Sourced by the scripts that read files out of Debian packages without installing them
# (fetch-test-corpus, bench-batch, bench-window, kiv-core/bench/pipeline/run-stages).
#
# fetch_debian_packages DIR PKG...: downloads each package with apt-get download into DIR/debs
# and unpacks it with dpkg -x into DIR/root. Kept between runs: a package already unpacked is
# not fetched again, a .deb already downloaded is not downloaded again. When a download fails,
# apt's lists are refreshed once and it is tried again. Returns 1 when a package cannot be
# downloaded and 2 when a .deb cannot be unpacked, with fetch_failed naming the package or the
# .deb; the caller says what that means.
fetch_debian_packages() {
  local dir="$1" pkg deb as_root=() updated=0
  shift
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  mkdir -p "$dir/debs" "$dir/root" || return 1
  for pkg in "$@"; do
    [ -f "$dir/root/.$pkg.unpacked" ] && continue
    if ! compgen -G "$dir/debs/${pkg}_*.deb" >/dev/null; then
      printf '%s: downloading %s\n' "$(basename "$0")" "$pkg" >&2
      # apt's sandbox user may not write here; the download then runs as the caller, which is
      # fine.
      if ! (cd "$dir/debs" && apt-get download -qq "$pkg" 2>/dev/null); then
        if [ "$updated" -eq 0 ]; then
          "${as_root[@]}" apt-get update -qq || true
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
