# shellcheck shell=bash disable=SC2154
# (SC2154: the name is the sourcing script's.)
# The package's build, for script/package and script/lib/cross-package:
# sourced after common.sh; like it, it only defines, and its functions
# speak under the name set before they are called.

# Builds the package with dpkg-buildpackage and the given options in OUT,
# from a copy of the tree in OUT/tolvane (dpkg-buildpackage writes beside
# the sources), with the packager (if given) in the copy's control file and
# newest changelog entry, and the homepage (if given) in its control file.
# Usage: build_deb OUT MAINTAINER HOMEPAGE DPKG_BUILDPACKAGE_OPTION...
build_deb() {
  local out=$1
  export MAINTAINER=$2 HOMEPAGE=$3
  shift 3
  # The copy is named as dpkg-source names the source it unpacks, SOURCE-
  # VERSION, which is the top folder of the source package's tarball: so a
  # build from the unpacked source package makes the same tarball again.
  local copy
  copy=$out/tolvane-$(dpkg-parsechangelog -S Version)
  rm -rf "$out"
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
      "$copy/debian/control" >"$out/control" && mv "$out/control" "$copy/debian/control"
  fi
  # The source package keeps its files' modes: those of the user's clone
  # and umask, made the same for every user.
  chmod -R u=rwX,go=rX "$copy"
  echo "$name: building the package with dpkg-buildpackage in $out (log: $out/build.log)" >&2
  (cd "$copy" && DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)" \
    logged ../build.log "dpkg-buildpackage failed" dpkg-buildpackage "$@")
}
