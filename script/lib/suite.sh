# shellcheck shell=bash
# The suite's run, for script/test and script/lib/emulated-suite: sourced
# after common.sh; like it, it only defines, and its functions speak under
# the name set before they are called.

# Runs CTest in a build folder with a HOME, a TMPDIR and an XDG runtime
# folder of its own, which must be as empty afterwards as before, with no
# process of the run left; then names what was skipped, and why.
run_suite() {
  local dir=$1 run status=0 left
  shift
  run=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-suite-XXXXXX")
  # Removed however the script ends but by SIGKILL, the run interrupted too.
  # shellcheck disable=SC2064 # the folder as named now
  trap "rm -rf '$run'" EXIT
  mkdir "$run/home" "$run/tmp"
  mkdir -m 700 "$run/runtime"
  (cd "$dir" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
    HOME="$run/home" TMPDIR="$run/tmp" XDG_RUNTIME_DIR="$run/runtime" TOLVANE_SUITE_RUN="$run" \
    ctest --output-on-failure --parallel "$(nproc)" --output-junit "$run/results.xml" "$@") || status=$?
  [ ! -f "$run/results.xml" ] || python3 script/lib/suite-report.py "$run/results.xml"
  left=$(cd "$run" && find home tmp runtime -mindepth 1 -maxdepth 2 | head -5)
  [ -z "$left" ] || { echo "test: the tests left files behind: ${left//$'\n'/ }" >&2; status=1; }
  left=$(grep -lsz "^TOLVANE_SUITE_RUN=$run$" /proc/[0-9]*/environ | cut -d/ -f3 || true)
  if [ -n "$left" ]; then
    echo "test: the tests left processes running: $(ps -o pid=,comm= -p "${left//$'\n'/,}" | xargs)" >&2
    mapfile -t pids <<<"$left"
    kill -9 "${pids[@]}" 2>/dev/null || true
    status=1
  fi
  rm -rf "$run"
  [ $status -eq 0 ] || { echo "test: some tests failed in $dir" >&2; exit 1; }
}
