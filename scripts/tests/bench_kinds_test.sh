#!/usr/bin/env bash
# scripts/bench refuses an EC_BENCH_ONLY that names a kind ec_bench does not know before it
# installs or builds anything, in ec_bench's own words (both take the kinds from
# host/bench/Kinds.def); a list of known kinds goes on to the build. cmake and the package and
# locale queries are stand-ins that log their words. Argument: the build folder whose ec_bench
# gives the words.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
bench="$1/host/ec_bench"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

mkdir "$tmp/stub"
printf '#!/usr/bin/env bash\necho "cmake $*" >>"%s"\n' "$tmp/calls" >"$tmp/stub/cmake"
printf '#!/usr/bin/env bash\necho "install ok installed"\n' >"$tmp/stub/dpkg-query"
printf '#!/usr/bin/env bash\nprintf "hu_HU.utf8\\nde_DE.utf8\\nhu_HU.iso88592\\n"\n' >"$tmp/stub/locale"
chmod +x "$tmp/stub"/*

# run_bench ONLY: scripts/bench with the stand-ins and EC_BENCH_ONLY=ONLY; its status, its
# standard error in $tmp/err.
run_bench() {
  rm -f "$tmp/calls"
  PATH="$tmp/stub:$PATH" EC_BUILD="$tmp/build" EC_JOBS=1 EC_BENCH_ONLY="$1" \
    bash "$here/../bench" >/dev/null 2>"$tmp/err"
}

for only in "lookups,grwn" "Save" "save,,findrec" " ,save" "script,save" "grown, script"; do
  run_bench "$only"
  status=$?
  ((status == 2)) || fail "EC_BENCH_ONLY=\"$only\": status $status, not 2: $(cat "$tmp/err")"
  [[ ! -e "$tmp/calls" ]] || fail "EC_BENCH_ONLY=\"$only\": built before it refused: $(cat "$tmp/calls")"
  ours="$(sed 's/^scripts\/bench: //' "$tmp/err")"
  theirs="$(EC_BENCH_ONLY="$only" "$bench" 2>&1 >/dev/null | sed 's/^ec_bench: //')"
  [[ -n "$ours" && "$ours" == "$theirs" ]] ||
    fail "EC_BENCH_ONLY=\"$only\": scripts/bench says \"$ours\", ec_bench \"$theirs\""
done

for only in "findrec, save" "script" "script,script" "" "save,"; do
  run_bench "$only"
  grep -q '^cmake --build' "$tmp/calls" 2>/dev/null || fail "EC_BENCH_ONLY=\"$only\": not built: $(cat "$tmp/err")"
done

((failed)) && exit 1
echo "scripts/bench refuses an unknown kind before it builds, in ec_bench's words; known kinds are built"
