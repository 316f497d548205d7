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
# s390x's packages (and on Debian 13 ppc64el's) are not all to be had from
# this mirror's security suite, and mips64el's Mesa stops with a bus error
# under qemu (a misaligned store, which a MIPS kernel fixes up and qemu-user
# does not).
DEBIAN_ARCHITECTURES="amd64 arm64 armel armhf i386 mips64el ppc64el riscv64 s390x"
EMULATED_ARCHITECTURES=(12:"arm64 armhf i386 ppc64el" 13:"arm64 armhf riscv64")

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
# mirrors this machine's apt uses.
debian_lists() {
  local mirror security
  mirror=$(script/lib/debian-mirror)
  security=$(script/lib/debian-mirror --security)
  lists=("deb $mirror $codename main" "deb $mirror $codename-updates main")
  [ -z "$security" ] || lists+=("deb $security $codename-security main")
}

# Ends every process whose root is the given root.
end_processes_in() {
  local proc
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" != "$1" ] || kill -9 "${proc#/proc/}" 2>/dev/null || true
  done
}
