# What only the scripts share; each sources it from the top of the tree,
# after setting name (the script's name in its messages) and usage.

# Refuses the arguments in one line, naming what the script accepts.
refuse() {
  echo "$name: $1 ($usage)" >&2
  exit 2
}

# Prints the usage, then what the script's opening comment says of it and of
# each option: all of that comment but its Usage lines.
print_help() {
  echo "$usage"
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

# Runs the script again as root, through sudo, unless it is root.
become_root() {
  [ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
}

# The command that runs another as root: nothing for root, else sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Copies the working tree, as a clone has it (no .git, no builds), into DIR.
copy_tree() {
  tar --exclude=./.git --exclude='./build*' -cf - . | tar -xf - -C "$1"
}

# Runs a command with its output in LOG; if it fails, shows the log's tail
# and says in one line what failed.
logged() {
  local log=$1 what=$2
  shift 2
  "$@" >"$log" 2>&1 || { tail -30 "$log" >&2; echo "$name: $what (the whole log: $log)" >&2; exit 1; }
}

# Points the Python tools of the tests at the native build in build/.
use_native_build() {
  export PYTHONPATH=$PWD/tests PYTHONDONTWRITEBYTECODE=1 TOLVANE_BIN_DIR=$PWD/build TOLVANE_FRAME_PROBE=$PWD/build/tests/frame_probe.so
}

# The Debian releases the project is built and tested on, each with its
# codename: the one list the scripts read. DEBIAN_RELEASES names them
# ("12 13"), RELEASE_CHOICE as a usage line shows them ("12|13").
DEBIAN_CODENAMES=(12:bookworm 13:trixie)
DEBIAN_RELEASES="${DEBIAN_CODENAMES[*]%%:*}"
RELEASE_CHOICE=${DEBIAN_RELEASES// /|}

# Debian's release architectures, which a package can be cross-built for,
# and those each release's root builds and runs (script/test --arch all):
# mips64el's Mesa stops with a bus error under qemu (a misaligned store,
# which a MIPS kernel fixes up and qemu-user does not), and this mirror lacks
# files of Debian 13's ppc64el and s390x (their libc6 among them, in every
# suite).
DEBIAN_ARCHITECTURES="amd64 arm64 armel armhf i386 mips64el ppc64el riscv64 s390x"
EMULATED_ARCHITECTURES=(12:"arm64 armhf i386 ppc64el s390x" 13:"arm64 armhf riscv64")
# The architectures whose packages a release's security suite cannot supply
# (Debian 12's has no s390x), while multiarch needs every architecture's
# libc6 at amd64's version: those are built and run in a root of the point
# release alone (script/lib/debian-root --point-release).
POINT_RELEASE_ARCHITECTURES=(12:"s390x")

# For the roots of other Debian releases: sets codename for a release, and
# fails for one not in the list.
debian_codename() {
  local pair
  for pair in "${DEBIAN_CODENAMES[@]}"; do
    [ "${pair%%:*}" != "$1" ] || { codename=${pair#*:}; return 0; }
  done
  return 1
}

# Sets lists to the apt source lines of the release named by codename, on the
# mirrors this machine's apt uses; with an argument, without the security suite.
debian_lists() {
  local mirror security
  mirror=$(script/lib/debian-mirror)
  security=$(script/lib/debian-mirror --security)
  lists=("deb $mirror $codename main" "deb $mirror $codename-updates main")
  [ -z "$security" ] || [ -n "${1:-}" ] || lists+=("deb $security $codename-security main")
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

# Ends every process whose root is the given root.
end_processes_in() {
  local proc
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" != "$1" ] || kill -9 "${proc#/proc/}" 2>/dev/null || true
  done
}
