#!/usr/bin/env bash
# EC_JOBS caps the jobs a run starts at once: every build (cmake --build -j), every test run
# (ctest -j) and the fuzz targets' mutations (xargs -P) of scripts/test take it; unset, every
# core (nproc). Anything but a number of 1 or more stops the script before it does anything.
# cmake, ctest, xargs and the package and locale queries are stand-ins that log their words.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

mkdir "$tmp/stub"
for tool in cmake ctest xargs; do
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n[[ %s != xargs ]] || cat >/dev/null\n' \
    "$tool" "$tmp/calls" "$tool" >"$tmp/stub/$tool"
done
printf '#!/usr/bin/env bash\necho "install ok installed"\n' >"$tmp/stub/dpkg-query"
printf '#!/usr/bin/env bash\nprintf "hu_HU.utf8\\nde_DE.utf8\\nhu_HU.iso88592\\n"\n' >"$tmp/stub/locale"
chmod +x "$tmp/stub"/*

# run_test [EC_JOBS]: scripts/test with the stand-ins; its status.
run_test() {
  rm -f "$tmp/calls"
  (
    export PATH="$tmp/stub:$PATH" EC_BUILD="$tmp/build" EC_BUILD_ASAN="$tmp/build-asan"
    if (($#)); then export EC_JOBS="$1"; else unset EC_JOBS; fi
    bash "$here/../test"
  ) >"$tmp/out" 2>&1
}

# every_call_takes JOBS: each build, test run and mutation run of the last run was given JOBS.
every_call_takes() {
  local builds tests mutations
  builds="$(grep -c '^cmake --build' "$tmp/calls")"
  tests="$(grep -c '^ctest' "$tmp/calls")"
  mutations="$(grep -c '^xargs' "$tmp/calls")"
  ((builds == 2 && tests == 2 && mutations == 1)) ||
    fail "EC_JOBS=${1}: 2 builds, 2 test runs and 1 mutation run expected: $(cat "$tmp/calls" "$tmp/out")"
  grep '^cmake --build' "$tmp/calls" | grep -qv -- "-j $1\$" && fail "a build without -j $1: $(cat "$tmp/calls")"
  grep '^ctest' "$tmp/calls" | grep -qv -- "-j $1\$" && fail "a test run without -j $1: $(cat "$tmp/calls")"
  grep '^xargs' "$tmp/calls" | grep -qv -- "-P $1 " && fail "the mutations without -P $1: $(cat "$tmp/calls")"
}

run_test 3 || fail "EC_JOBS=3: scripts/test failed: $(cat "$tmp/out")"
every_call_takes 3
run_test || fail "without EC_JOBS: scripts/test failed: $(cat "$tmp/out")"
every_call_takes "$(nproc)"

for jobs in 0 -2 abc "4 x"; do
  run_test "$jobs"
  status=$?
  ((status == 2)) || fail "EC_JOBS=\"$jobs\": status $status, not 2"
  grep -qF "EC_JOBS must be a number of jobs, 1 or more: $jobs" "$tmp/out" || fail "EC_JOBS=\"$jobs\": $(cat "$tmp/out")"
  [[ ! -e "$tmp/calls" ]] || fail "EC_JOBS=\"$jobs\": something ran: $(cat "$tmp/calls")"
done

((failed)) && exit 1
echo "EC_JOBS caps every build, test run and mutation run; unset, nproc; a wrong one stops the script"
