# What the scripts that work in roots of other Debian releases share; sourced,
# from the top of the tree.

# Sets codename for a release, 12 or 13.
debian_codename() {
  case "$1" in
    12) codename=bookworm ;;
    13) codename=trixie ;;
    *) return 1 ;;
  esac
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
