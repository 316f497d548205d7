# shellcheck shell=bash disable=SC2154
# (SC2154: the name is the sourcing script's.)
# The package's build, for script/package and script/lib/cross-package:
# sourced after common.sh; like it, it only defines, and its functions
# speak under the name set before they are called.

# Builds the package with dpkg-buildpackage and the given options in OUT,
# from a copy of the tree in OUT/tolvane (dpkg-buildpackage writes beside
# the sources), with the packager (if given) in the copy's control file and
# newest changelog entry, and the homepage (if given) in its control file.
# One build at a time in OUT: a second run waits for the first, and takes
# its packages where they were built from the same copy, with the same
# options and the same installed packages, rather than remove them under a
# run that may be reading them.
# Usage: build_deb OUT MAINTAINER HOMEPAGE DPKG_BUILDPACKAGE_OPTION...
build_deb() {
  local out=$1 lock
  export MAINTAINER=$2 HOMEPAGE=$3
  shift 3
  mkdir -p "$out"
  exec {lock}>"$out/.lock"
  flock -n "$lock" || { echo "$name: waiting for another package build in $out to end" >&2; flock "$lock"; }
  # The copy is named as dpkg-source names the source it unpacks, SOURCE-
  # VERSION, which is the top folder of the source package's tarball: so a
  # build from the unpacked source package makes the same tarball again.
  local top next copy built
  top=tolvane-$(dpkg-parsechangelog -S Version)
  next=$out/.next
  copy=$next/$top
  rm -rf "$next"
  mkdir -p "$copy"
  copy_tree "$copy"
  if [ -n "$MAINTAINER" ]; then
    awk '/^Maintainer:/ { $0 = "Maintainer: " ENVIRON["MAINTAINER"] } { print }' \
      debian/control >"$copy/debian/control"
    awk '!done && /^ -- / { $0 = " -- " ENVIRON["MAINTAINER"] substr($0, index($0, ">") + 1); done = 1 } { print }' \
      debian/changelog >"$copy/debian/changelog"
  fi
  if [ -n "$HOMEPAGE" ]; then
    awk '/^Standards-Version:/ { print "Homepage: " ENVIRON["HOMEPAGE"] } { print }' \
      "$copy/debian/control" >"$next/control" && mv "$next/control" "$copy/debian/control"
  fi
  # The source package keeps its files' modes: those of the user's clone
  # and umask, made the same for every user.
  chmod -R u=rwX,go=rX "$copy"
  built=$({ printf '%s\n' "$@" "${DEB_BUILD_OPTIONS:-}" "${DEB_BUILD_PROFILES:-}"
            dpkg-query -W -f '${Package}:${Architecture} ${Version}\n'
            tar -C "$next" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf - "$top"; } | sha256sum)
  if [ "$(cat "$out/.built" 2>/dev/null)" = "$built" ]; then
    rm -rf "$next"
    echo "$name: the package in $out is already built from these sources" >&2
    exec {lock}>&-
    return 0
  fi
  find "$out" -mindepth 1 -maxdepth 1 ! -name .lock ! -name .next -exec rm -rf {} +
  mv "$copy" "$out/"
  rmdir "$next"
  echo "$name: building the package with dpkg-buildpackage in $out (log: $out/build.log)" >&2
  (cd "$out/$top" && DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)" \
    logged ../build.log "dpkg-buildpackage failed" dpkg-buildpackage "$@")
  echo "$built" >"$out/.built"
  exec {lock}>&-
}
