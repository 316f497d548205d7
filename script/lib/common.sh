# shellcheck shell=bash disable=SC2034,SC2154
# (SC2034, SC2154: it sets variables for the scripts that source it, and
# reads the name, usage and caller they set.)
# What only the scripts share; each sources it from the top of the tree and
# sets name (the script's name in its messages) and usage before it calls
# anything here that speaks: refuse, print_help, usage_or_refuse, logged,
# make_root. Sourcing it only defines, so a usage line may use its lists.

# Refuses the arguments in one line, naming what the script accepts.
refuse() {
  echo "$name: $1 ($usage)" >&2
  exit 2
}

# Prints the usage as the script's opening comment gives it, a line for
# each way to run it, then what that comment says of it and of each option.
print_help() {
  sed -n '2,/^[^#]/{s/^# Usage: /usage: /p;s/^# \( \{7\}script\/\)/\1/p}' "$0"
  # The releases, which the refusal's usage line names from the list below.
  [[ "$usage" != *", RELEASE one of "* ]] || echo "       RELEASE one of ${usage##*, RELEASE one of }"
  sed -n '2,/^[^#]/{/^# \{0,1\}\(Usage:\| \{7\}script\/\)/d;s/^# \{0,1\}//p}' "$0"
}

# Prints the help for -h and --help, and refuses any other option.
usage_or_refuse() {
  case "$1" in
    -h|--help) print_help; exit 0 ;;
    *) refuse "unknown option $1" ;;
  esac
}

# The programs, in the order CMakeLists.txt's table defines them.
viewer_programs() {
  sed -n 's/^add_viewer(\([A-Za-z0-9_]*\)$/\1/p' CMakeLists.txt
}

# Prints its input as lines of at most 76 columns, each after INDENT, broken
# only between words: a word longer than that (a URL) stands whole on a line
# of its own.
wrapped() {
  awk -v indent="$1" -v width=76 '{
    line = ""
    for (i = 1; i <= NF; i++) {
      if (line != "" && length(line) + 1 + length($i) > width) { print indent line; line = "" }
      line = line == "" ? $i : line " " $i
    }
    if (line != "") print indent line
  }'
}

# Runs the script again as root, through sudo, unless it is root.
become_root() {
  [ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
}

# Stops, saying what it needs, where a mount namespace's mounts cannot be
# made private: where / is not a mount point, as in a plain chroot.
need_private_mounts() {
  unshare --mount --propagation private true 2>/dev/null || {
    echo "$name: / must be a mount point, as a plain chroot's is not: bind-mount the chroot's folder onto itself (mount --bind DIR DIR) and chroot into that" >&2
    exit 1
  }
}

# The command that runs another as root: nothing for root, else sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Copies the working tree, as a clone has it (no .git, no builds, no releases), into DIR.
copy_tree() {
  tar --exclude=./.git --exclude='./build*' --exclude=./release -cf - . | tar -xf - -C "$1"
}

# Prints the full path of a file that the caller named as it stood where it
# was called (a script sets caller to its $PWD before it moves to the tree's
# top); fails if there is no such file.
callers_file() {
  local path
  path=$(cd "$caller" && realpath -e -- "$1" 2>/dev/null) && [ -f "$path" ] && echo "$path"
}

# Runs a command with its output in LOG; if it fails, shows the log's tail
# and says in one line what failed.
logged() {
  local log=$1 what=$2
  shift 2
  "$@" >"$log" 2>&1 || { tail -30 "$log" >&2; echo "$name: $what (the whole log: $log)" >&2; exit 1; }
}

# The time of the newest release, as seconds since 1970, from its entry in
# debian/changelog: the SOURCE_DATE_EPOCH of everything made of the release,
# as dpkg-buildpackage takes it for the package.
release_epoch() {
  date -u -d "$(sed -n 's/^ -- .*>  //p' debian/changelog | head -1)" +%s
}

# Points the Python tools of the tests at the native build in build/.
use_native_build() {
  export PYTHONPATH=$PWD/tests PYTHONDONTWRITEBYTECODE=1 TOLVANE_BIN_DIR=$PWD/build TOLVANE_FRAME_PROBE=$PWD/build/tests/frame_probe.so
}

# The Debian releases the project is built and tested on, each with its
# codename: the one list the scripts read. DEBIAN_RELEASES names them
# ("12 13"), RELEASE_CHOICE as a usage line shows them ("12|13").
DEBIAN_CODENAMES=(12:bookworm 13:trixie 14:forky)
DEBIAN_RELEASES="${DEBIAN_CODENAMES[*]%%:*}"
RELEASE_CHOICE=${DEBIAN_RELEASES// /|}
# The codename of the one that is Debian's testing suite. The mirror's copy of
# it is a snapshot whose Release files are past their Valid-Until date, which
# apt refuses unless told not to check it: only testing's roots are told so.
DEBIAN_TESTING=forky

# Debian's release architectures, which a package can be cross-built for,
# and those each release's root builds and runs (script/test --arch all):
# mips64el's Mesa stops with a bus error under qemu (a misaligned store,
# which a MIPS kernel fixes up and qemu-user does not), and this mirror lacks
# files of Debian 13's ppc64el and s390x (their libc6 among them, in every
# suite). On Debian 14 only arm64 has been tried yet.
DEBIAN_ARCHITECTURES="amd64 arm64 armel armhf i386 mips64el ppc64el riscv64 s390x"
EMULATED_ARCHITECTURES=(12:"arm64 armhf i386 ppc64el s390x" 13:"arm64 armhf riscv64" 14:"arm64")
# Prints the architectures that run on a release.
emulated_on() {
  local pair
  for pair in "${EMULATED_ARCHITECTURES[@]}"; do
    [ "${pair%%:*}" != "$1" ] || echo "${pair#*:}"
  done
}

# The architectures whose packages a release's security suite cannot supply
# (Debian 12's has no s390x), while multiarch needs every architecture's
# libc6 at amd64's version: those are built and run in a root of the point
# release alone (script/lib/debian-root --point-release).
POINT_RELEASE_ARCHITECTURES=(12:"s390x")

# What a release lacks, as RELEASE:OPTION:REASON: script/test's OPTION is left
# out on that release, saying why, and stays tested on the others.
RELEASE_LACKS=("14:--windows:Debian 14 has no Wine package today")

# Prints why script/test's option cannot run on a release, or fails if it can.
lacks() {
  local entry
  for entry in "${RELEASE_LACKS[@]}"; do
    [[ "$entry" != "$1:$2:"* ]] || { echo "${entry#"$1:$2:"}"; return 0; }
  done
  return 1
}

# For the roots of other Debian releases: sets codename for a release, and
# fails for one not in the list.
debian_codename() {
  local pair
  for pair in "${DEBIAN_CODENAMES[@]}"; do
    [ "${pair%%:*}" != "$1" ] || { codename=${pair#*:}; return 0; }
  done
  return 1
}

# Prints this machine's Debian release, from os-release: testing names no
# VERSION_ID, only its codename. Fails for a release not in the list.
this_release() {
  local pair VERSION_ID="" VERSION_CODENAME=""
  . /etc/os-release
  for pair in "${DEBIAN_CODENAMES[@]}"; do
    { [ "${pair%%:*}" != "$VERSION_ID" ] && [ "${pair#*:}" != "$VERSION_CODENAME" ]; } \
      || { echo "${pair%%:*}"; return 0; }
  done
  return 1
}

# Sets lists to the apt source lines of the release named by codename, on the
# mirrors this machine's apt uses, and apt_options to mmdebstrap's options for
# it; with an argument, without the security suite.
debian_lists() {
  local mirror security
  mirror=$(script/lib/debian-mirror)
  security=$(script/lib/debian-mirror --security)
  lists=("deb $mirror $codename main" "deb $mirror $codename-updates main")
  [ -z "$security" ] || [ -n "${1:-}" ] || lists+=("deb $security $codename-security main")
  apt_options=()
  [ "$codename" != "$DEBIAN_TESTING" ] || apt_options=(--aptopt='Acquire::Check-Valid-Until "false"')
}

# Runs a command in a mount namespace and a PID namespace of its own, so that
# none of its mounts and none of its processes outlives it, however it ends:
# the kernel ends the namespace's processes with its first, a process that
# made a session of its own too; unshare ends that one as it ends itself;
# and unshare is ended as the shell that started it is, even by SIGKILL.
in_namespaces() {
  setpriv --pdeathsig KILL unshare --mount --propagation private --pid --fork --kill-child "$@"
}

# Runs the calling script (one of script/'s, at the tree's top) again in
# namespaces of its own (in_namespaces), with a /proc of its own, where it
# can: as root, where mounts can be made private. Then nothing it starts
# outlives it, however it ends: not a browser, a Wine server or a key agent
# in a session of its own, which a signal to the script's group misses.
# Elsewhere it runs as it is, and the suites name what they leave running.
# The arguments are the script's own; it starts again where it was started.
contain() {
  # Contained, the script is its namespace's first process, which the kernel
  # spares every signal it has no handler for: ended, it ends, and all with it.
  if [ -n "${TOLVANE_CONTAINED:-}" ]; then
    [ $$ -ne 1 ] || { trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM; }
    return 0
  fi
  { [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; } || return 0
  TOLVANE_CONTAINED=1 in_namespaces --mount-proc --wd "${caller:-$OLDPWD}" "$PWD/script/${0##*/}" "$@"
  exit 0
}

# Makes a root with mmdebstrap, whose arguments follow LOG and WHAT (what is
# being made, for the messages), with the apt options debian_lists set. It
# runs in namespaces of its own (in_namespaces), so that none of the mounts
# it makes in the root and none of its processes outlives it. Says what it does, a line a step,
# and keeps all it printed in LOG.
make_root() {
  local log=$1 what=$2 status
  shift 2
  echo "$name: making $what with mmdebstrap (log: $log)"
  [ ${#apt_options[@]} -eq 0 ] \
    || echo "$name: testing's Release files are past their Valid-Until date on this mirror: apt in the root does not check that date"
  set +e
  in_namespaces mmdebstrap "${apt_options[@]}" "$@" 2>&1 \
    | tee "$log" | sed -u -n "s/^I: \(downloading\|extracting\|installing\|running\|cleaning\|creating\|success\)/$name: \1/p"
  status=${PIPESTATUS[0]}
  set -e
  [ "$status" -eq 0 ] || { tail -30 "$log" >&2; echo "$name: mmdebstrap could not make $what (the whole log: $log)" >&2; exit 1; }
}

# Sets root_options to debian-root's options for a release and architecture,
# and root_dir to the root's folder.
arch_root() {
  local pair
  root_options=() root_dir=build-debian-$1
  for pair in "${POINT_RELEASE_ARCHITECTURES[@]}"; do
    [ "${pair%%:*}" != "$1" ] || [[ " ${pair#*:} " != *" $2 "* ]] \
      || { root_options=(--point-release) root_dir=build-debian-$1-point; }
  done
}

# Prints the mount points of this mount namespace at or under a folder.
mounts_under() {
  local dir
  dir=$(realpath -m "$1")
  awk -v dir="$dir" '$5 == dir || index($5, dir "/") == 1 { print $5 }' /proc/self/mountinfo
}

# Ends every process whose root is the given root.
end_processes_in() {
  local proc
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" != "$1" ] || kill -9 "${proc#/proc/}" 2>/dev/null || true
  done
}
