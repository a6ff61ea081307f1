# Shared by scripts/test and scripts/run: install missing packages, configure and build.
set -euo pipefail
EC_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
EC_BUILD="${EC_BUILD:-$EC_ROOT/build}"
# How many jobs a build and a test run start at once (cmake --build -j, ctest -j); every core
# unless set.
EC_JOBS="${EC_JOBS:-$(nproc)}"
if [[ ! "$EC_JOBS" =~ ^[1-9][0-9]*$ ]]; then
  echo "EC_JOBS must be a number of jobs, 1 or more: $EC_JOBS" >&2
  exit 2
fi

ec_install_packages() {
  local missing=() pkg
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < "$EC_ROOT/scripts/packages.txt"
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  ec_install_locales
}

# The locales the tests run the module under (testsupport/HostLocales.h), made where they are
# missing. The tests of this run then require them: EC_REQUIRE_LOCALES=1 fails a test whose
# locale is missing rather than skipping it.
EC_TEST_LOCALES=(hu_HU.UTF-8 de_DE.UTF-8 hu_HU.ISO-8859-2)
ec_install_locales() {
  local name charmap listed sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  for name in "${EC_TEST_LOCALES[@]}"; do
    charmap="${name#*.}"
    # locale -a lists hu_HU.UTF-8 as hu_HU.utf8, hu_HU.ISO-8859-2 as hu_HU.iso88592.
    listed="${name%%.*}.$(tr -d '-' <<<"${charmap,,}")"
    locale -a 2>/dev/null | grep -qx "$listed" && continue
    echo "Making the locale $name"
    $sudo localedef -i "${name%%.*}" -f "$charmap" "$name"
  done
  export EC_REQUIRE_LOCALES=1
}

# ec_configure FOLDER [CMAKE ARGUMENTS...]: warnings are errors (EC_WERROR) unless the arguments
# say otherwise.
ec_configure() {
  local dir="$1"
  shift
  local launcher=()
  # The test programs' precompiled header is cached only with these sloppinesses.
  local ccache="env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
  command -v ccache >/dev/null && launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$ccache" "-DCMAKE_C_COMPILER_LAUNCHER=$ccache")
  cmake -S "$EC_ROOT" -B "$dir" -G Ninja "${launcher[@]}" -DEC_WERROR=ON "$@" >/dev/null
}

# ec_build [FOLDER [CMAKE ARGUMENTS...]]: configures and builds everything (default: $EC_BUILD).
# One build of a folder at a time: a second (another scripts/run, test or bench) says so and
# waits for the first, holding a lock file of the folder's (flock) until its build has ended.
ec_build() {
  local dir="${1:-$EC_BUILD}"
  (($#)) && shift
  mkdir -p -- "$dir"
  (
    exec {hold}>>"$dir/.ecdll-build-hold"
    if ! flock -n "$hold"; then
      echo "another build runs in $dir: waiting until it ends" >&2
      flock "$hold"
    fi
    ec_configure "$dir" "$@"
    cmake --build "$dir" -j "$EC_JOBS"
  )
}

# The build under AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of its own;
# without debug information (the reports name functions, UndefinedBehaviorSanitizer's also lines).
EC_BUILD_ASAN="${EC_BUILD_ASAN:-$EC_BUILD-asan}"
ec_build_sanitized() {
  ec_build "$EC_BUILD_ASAN" -DEC_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g0"
}
# Any report stops the program; leaks are reported, those inside fontconfig suppressed.
# intercept_tls_get_addr=0: this compiler's runtime takes a thread-local block that the allocator
# happened to place 16 bytes past a page for an old C library's header, reads the two words before
# it as the block's bounds, and its leak check then dies scanning them ("Tracer caught signal 11")
# after a test that passed. The blocks stay reachable for the leak check through the thread's own.
EC_ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
EC_ASAN_OPTIONS+=":intercept_tls_get_addr=0"
ec_sanitizer_env() {
  export ASAN_OPTIONS="$EC_ASAN_OPTIONS"
  export LSAN_OPTIONS="suppressions=$EC_ROOT/cmake/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
}

# The fuzz targets (fuzz/): each runs over its seeds in fuzz/corpus/<target>.
EC_FUZZ_TARGETS=(SettingsStore DescriptionBlock CompressedBlob ScenarioReader HostRecords DataMapBlob
  ExchangeAnswer VodNames VodMessage NumberText)

# The tests' temporary folders go to a memory file system when one has room: their databases sync
# at every commit, and a disk's syncs, not the tests' work, would set the pace. EC_TEST_ON_DISK=1
# keeps them on the default folder. ec_test_tmpdir_end removes the folder and gives TMPDIR back.
ec_test_tmpdir() {
  local shm=/dev/shm
  [[ -n "${EC_TEST_ON_DISK:-}" || "$(stat -f -c %T "$shm" 2>/dev/null)" != tmpfs ]] && return 0
  (($(df -Pk "$shm" | awk 'NR == 2 { print $4 }') > 4 * 1024 * 1024)) || return 0
  EC_TMPDIR_BEFORE="${TMPDIR-}"
  EC_TEST_TMP="$(mktemp -d "$shm/ecdll-tests-XXXXXX")"
  export TMPDIR="$EC_TEST_TMP"
  trap ec_test_tmpdir_end EXIT
}
ec_test_tmpdir_end() {
  [[ -n "${EC_TEST_TMP:-}" ]] || return 0
  rm -rf "$EC_TEST_TMP"
  EC_TEST_TMP=""
  if [[ -n "$EC_TMPDIR_BEFORE" ]]; then export TMPDIR="$EC_TMPDIR_BEFORE"; else unset TMPDIR; fi
}

# Each fuzz target over its seeds, then on their mutations for EC_FUZZ_SECONDS (default 10); as many
# targets at once as EC_JOBS (every core unless set), each on a core of its own; each one's output is
# printed whole when it ends. A failing input is kept in the temporary folder the target names.
ec_fuzz_mutations() {
  printf '%s\n' "${EC_FUZZ_TARGETS[@]}" |
    xargs -P "$EC_JOBS" -n 1 sh -c 'out="$("$1/fuzz/$4" --for "$2" "$3/fuzz/corpus/$4" 2>&1)"; status=$?
      printf "fuzz %s\n%s\n" "$4" "$out"; exit "$status"' _ "$EC_BUILD_ASAN" "${EC_FUZZ_SECONDS:-10}" "$EC_ROOT"
}

# ec_demo_hold FOLDER: holds FOLDER for a play, as long as this shell (or a program it starts)
# runs: an exclusive lock (flock) on a file beside it, ".NAME.ecdll-demo-hold" in its parent
# folder, not inside it, as a play deletes the folder and makes it again. A second play of the
# folder says so and waits until the first has ended; it never deletes what the first plays.
ec_demo_hold() {
  local real lock
  real="$(realpath -m -- "$1")"
  mkdir -p -- "$(dirname -- "$real")"
  lock="$(dirname -- "$real")/.$(basename -- "$real").ecdll-demo-hold"
  exec {EC_DEMO_HOLD}>>"$lock" || return 1
  flock -n "$EC_DEMO_HOLD" && return 0
  echo "scripts/run: another scripts/run plays in $1: waiting until it ends" >&2
  flock "$EC_DEMO_HOLD"
}

# ec_mounts_in FOLDER TABLE: the mount points inside FOLDER (a real path; FOLDER itself not
# counted), each ended by a NUL, as TABLE lists them (/proc/self/mountinfo read whole: read line by
# line, the shell steps back over what it read past each line and the system makes the list again
# up to there, so that a list that changed meanwhile skips lines). A bind mount of a folder of the
# same file system counts too, which no device number tells.
ec_mounts_in() {
  local target table="$2"
  while read -r _ _ _ _ target _; do
    # The list writes a space, tab, line break and backslash as \040, \011, \012 and \134.
    target="$(printf '%b' "${target//\\/\\0}")"
    if [[ "$target" == "$1/"?* ]]; then printf '%s\0' "$target"; fi
  done <<<"$table"
}

# ec_demo_folder FOLDER: makes FOLDER the demo's own, fresh. A folder that a demo run made (it
# holds the marker, a plain file of ours: not a link, which the test would follow) is emptied
# in place, the marker kept: a deletion interrupted (Ctrl-C, a kill) leaves a folder the next
# run still knows as its own and finishes. A missing or empty one is taken; any other folder is
# the user's: refused with a message, nothing in it deleted (status 1). "." and "dir/." are
# folders like any other; a folder the current folder lies in is refused before anything is
# deleted, as the run would delete the folder it stands in. So is a folder with a file system
# mounted inside it (a folder of the user's bound there): the deletion never leaves the
# folder's own file system, and the demo does not play beside a mount.
EC_DEMO_MARKER=".ecdll-demo-folder"
ec_demo_folder() {
  local data="$1" marker="$1/$EC_DEMO_MARKER" here real table mounts=() mount named
  if [[ -e "$data" || -L "$data" ]]; then
    if [[ -d "$data" && ! -L "$data" && ! -L "$marker" && -f "$marker" && -O "$marker" ]]; then
      here="$(pwd -P)"
      real="$(cd -- "$data" && pwd -P)" || return 1
      if [[ "$here/" == "$real/"?* ]]; then
        echo "scripts/run: the current folder $here lies in $data, which a run deletes: nothing is" \
          "deleted. Run it from another folder, or name another folder in EC_DEMO_DATA." >&2
        return 1
      fi
      if ! table="$(cat /proc/self/mountinfo 2>/dev/null)" || [[ -z "$table" ]]; then
        echo "scripts/run: cannot tell whether a file system is mounted inside $data (/proc/self/mountinfo" \
          "cannot be read): nothing is deleted." >&2
        return 1
      fi
      mapfile -d '' mounts < <(ec_mounts_in "$real" "$table")
      if ((${#mounts[@]})); then
        named=""
        for mount in "${mounts[@]}"; do named+="${named:+, }$data/${mount#"$real/"}"; done
        echo "scripts/run: a file system is mounted inside the demo folder $data, at $named: nothing is" \
          "deleted and the demo is not played. Unmount it, or name another folder in EC_DEMO_DATA." >&2
        return 1
      fi
      # find takes a name beginning with "-" for an option. rm stays on the folder's file system
      # should a mount come meanwhile (one of another device).
      [[ "$data" == -* ]] && data="./$data"
      if ! find "$data" -mindepth 1 -maxdepth 1 ! -name "$EC_DEMO_MARKER" -exec rm -rf --one-file-system -- {} +; then
        echo "scripts/run: $data could not be emptied (above): its marker stays, and the next run" \
          "deletes the rest." >&2
        return 1
      fi
      return 0
    elif [[ ! -d "$data" || -L "$data" || -n "$(ls -A -- "$data")" ]]; then
      echo "scripts/run: $data is not a demo folder made by scripts/run (it holds no $EC_DEMO_MARKER of" \
        "its own: a plain file, not a link, owned by you) and is" \
        "not an empty folder: nothing is deleted there. Name a new or empty folder in EC_DEMO_DATA." >&2
      return 1
    fi
  fi
  mkdir -p -- "$data" && echo "made by scripts/run, which deletes what this folder holds at its next run" >"$data/$EC_DEMO_MARKER"
}

# ec_demo_play [SCENARIO]: plays SCENARIO (default the demo day) with the host stand-in of
# $EC_BUILD against a fresh demo station in $EC_DEMO_DATA (default $EC_BUILD/demo-data), held
# for the whole play (a second play of the folder waits meanwhile); the host's exit status.
ec_demo_play() {
  local data="${EC_DEMO_DATA:-$EC_BUILD/demo-data}"
  ec_demo_hold "$data" || return 1
  ec_demo_folder "$data" || return 1
  "$EC_BUILD/host/ecdll-host" "$data" "${1:-$EC_ROOT/host/scenarios/demo.txt}"
}
