#!/usr/bin/env bash
# scripts/run's demo folder: it deletes only a folder it made, and refuses any other that is
# not empty, deleting nothing there; a play holds it (ec_demo_hold), and a second play of it
# waits meanwhile, deleting nothing the first plays.
set -u
source "$(dirname "$0")/../common.sh"
set +e
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A folder of the user's, holding a file of theirs: refused, the file kept.
mkdir "$tmp/mine" && echo "keep" >"$tmp/mine/notes.txt"
ec_demo_folder "$tmp/mine" 2>"$tmp/err" && fail "a folder of the user's was taken"
[[ "$(cat "$tmp/mine/notes.txt" 2>/dev/null)" == keep ]] || fail "the user's file is gone"
grep -q "nothing is deleted" "$tmp/err" || fail "no clear message: $(cat "$tmp/err")"
[[ -e "$tmp/mine/$EC_DEMO_MARKER" ]] && fail "a marker was left in the user's folder"

# A file where the folder should be: refused, kept.
echo "keep" >"$tmp/file"
ec_demo_folder "$tmp/file" 2>/dev/null && fail "a file was taken for the folder"
[[ "$(cat "$tmp/file")" == keep ]] || fail "the file was changed"

# A link to the user's folder: refused, the folder kept.
ln -s "$tmp/mine" "$tmp/link"
ec_demo_folder "$tmp/link" 2>/dev/null && fail "a link to the user's folder was taken"
[[ -e "$tmp/mine/notes.txt" ]] || fail "the linked folder lost its file"

# A folder whose marker is no plain file of ours: a link to a plain file, a link to another demo
# folder's marker, a marker of another user. Each is refused, the user's file kept.
for kind in link-to-file link-to-marker other-owner; do
  mkdir "$tmp/$kind" && echo "keep" >"$tmp/$kind/notes.txt"
  case "$kind" in
  link-to-file) ln -s "$tmp/$kind/notes.txt" "$tmp/$kind/$EC_DEMO_MARKER" ;;
  link-to-marker)
    ec_demo_folder "$tmp/other-demo" || fail "a missing folder was refused"
    ln -s "$tmp/other-demo/$EC_DEMO_MARKER" "$tmp/$kind/$EC_DEMO_MARKER"
    ;;
  other-owner)
    if (($(id -u) != 0)); then
      echo "demo folder: not root, so the marker of another user is not tried"
      continue
    fi
    echo "made by scripts/run" >"$tmp/$kind/$EC_DEMO_MARKER"
    chown 65534 "$tmp/$kind/$EC_DEMO_MARKER"
    ;;
  esac
  ec_demo_folder "$tmp/$kind" 2>/dev/null && fail "a folder whose marker is $kind was taken"
  [[ "$(cat "$tmp/$kind/notes.txt" 2>/dev/null)" == keep ]] || fail "the user's file is gone ($kind)"
done

# A missing folder and an empty one are made the demo's own.
ec_demo_folder "$tmp/new/demo" || fail "a missing folder was refused"
[[ -f "$tmp/new/demo/$EC_DEMO_MARKER" ]] || fail "no marker in the new folder"
mkdir "$tmp/empty"
ec_demo_folder "$tmp/empty" || fail "an empty folder was refused"

# The demo's own folder, with a station in it, is made fresh.
echo "station" >"$tmp/new/demo/SYSDB.db"
ec_demo_folder "$tmp/new/demo" || fail "the demo's own folder was refused"
[[ -e "$tmp/new/demo/SYSDB.db" ]] && fail "the demo's old station was kept"
[[ -f "$tmp/new/demo/$EC_DEMO_MARKER" ]] || fail "no marker after the new run"

# Two plays of one folder at once, each as scripts/run takes its folder (the hold, then the
# folder made fresh): the first holds it until the test lets it go; the second, named by
# another path to the same folder, says that it waits and does, deleting nothing of the
# first's; once the first has ended it makes the folder fresh.
# until_true SECONDS COMMAND...: COMMAND holds within SECONDS.
until_true() {
  local tries=$(($1 * 20))
  shift
  until "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.05
  done
}
mkfifo "$tmp/release"
(
  ec_demo_hold "$tmp/plays/demo" && ec_demo_folder "$tmp/plays/demo" && echo "first" >"$tmp/plays/demo/print.pdf" &&
    touch "$tmp/first-holds" && read -r <"$tmp/release"
) &
first=$!
until_true 10 test -e "$tmp/first-holds" || fail "the first play did not take its folder"
ln -s plays "$tmp/plays-link"
(ec_demo_hold "$tmp/plays-link/demo/" && ec_demo_folder "$tmp/plays-link/demo") 2>"$tmp/second.err" &
second=$!
until_true 10 grep -q "waiting until it ends" "$tmp/second.err" ||
  fail "the second play did not say that it waits: $(cat "$tmp/second.err")"
kill -0 "$second" 2>/dev/null || fail "the second play did not wait for the first"
[[ "$(cat "$tmp/plays/demo/print.pdf" 2>/dev/null)" == first ]] || fail "the second play deleted what the first plays"
echo >"$tmp/release"
wait "$first" || fail "the first play failed"
wait "$second" || fail "the second play failed once the first had ended: $(cat "$tmp/second.err")"
[[ -e "$tmp/plays/demo/print.pdf" ]] && fail "the second play kept the first's station"
[[ -f "$tmp/plays/demo/$EC_DEMO_MARKER" ]] || fail "no marker after the second play"
[[ -z "$(ls -A "$tmp/plays/demo" | grep -v "^$EC_DEMO_MARKER\$")" ]] || fail "the folder holds the hold's file"

# Two builds of one folder (two scripts/run, or a run beside a test): the second says so and
# builds only once the first has ended. The build itself stands in as a function.
ec_configure() { :; }
cmake() {
  echo "start $BUILD_NAME" >>"$tmp/builds"
  [[ "$BUILD_NAME" == first ]] && read -r <"$tmp/release"
  echo "end $BUILD_NAME" >>"$tmp/builds"
}
(BUILD_NAME=first ec_build "$tmp/build") &
first=$!
until_true 10 grep -qs "start first" "$tmp/builds" || fail "the first build did not start"
(BUILD_NAME=second ec_build "$tmp/build") 2>"$tmp/second-build.err" &
second=$!
until_true 10 grep -q "waiting until it ends" "$tmp/second-build.err" ||
  fail "the second build did not say that it waits: $(cat "$tmp/second-build.err")"
grep -q "start second" "$tmp/builds" && fail "the second build ran beside the first"
echo >"$tmp/release"
wait "$first" || fail "the first build failed"
wait "$second" || fail "the second build failed"
[[ "$(tr '\n' ' ' <"$tmp/builds")" == "start first end first start second end second " ]] ||
  fail "the builds overlapped: $(cat "$tmp/builds")"

((failed)) && exit 1
echo "demo folder: all cases held"
