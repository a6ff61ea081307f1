#!/usr/bin/env bash
# scripts/run's demo folder: it deletes only a folder it made, and refuses any other that is
# not empty, deleting nothing there.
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

((failed)) && exit 1
echo "demo folder: all cases held"
