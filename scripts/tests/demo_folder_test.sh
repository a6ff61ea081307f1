#!/usr/bin/env bash
# scripts/run's demo folder: it deletes only a folder it made, and refuses any other that is
# not empty, deleting nothing there; a play holds it (ec_demo_hold), and a second play of it
# waits meanwhile, deleting nothing the first plays; a deletion interrupted leaves a folder the
# next run takes.
#   demo_folder_test.sh                         the folder's rules, without a play
#   demo_folder_test.sh interrupted             a run interrupted while it deletes, without a play
#   demo_folder_test.sh mounted                 a folder mounted inside the demo's own (root)
#   demo_folder_test.sh PLAY BUILD_FOLDER       plays the demo day (ec_demo_play) with the host
#                                               stand-in of the build folder, PLAY one of
#                                               after_interrupt, current_folder
set -u
source "$(dirname "$0")/../common.sh"
set +e
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# until_true COMMAND...: waits until COMMAND holds, looking again every 50 ms; false only past
# two minutes, which only a hung run takes.
until_true() {
  local tries=$((120 * 20))
  until "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.05
  done
}

# played FOLDER: the demo's own folder as a play leaves it, with many files.
played() {
  ec_demo_folder "$1" || fail "a missing folder was refused"
  mkdir -p "$1"/{print,vod/in,vod/out,floppy,locks}
  touch "$1"/{SYSDB,ECK_Qo6,zovuzed,ecknaplo,ECKMUSZER,ECKRAKT}.db "$1"/{commit.lock,EcKulso.ini,locks/1}
  for i in $(seq 1 100); do echo "%PDF-" >"$1/print/previous ($i).pdf"; done
}

# interrupted SIGNAL FOLDER: a run that deletes FOLDER, the demo's own, interrupted by SIGNAL
# sent to its process group (INT: Ctrl-C; KILL) half-way: rm stands in for the system's, deletes
# the last entry it is given, then waits to be interrupted. The folder is left half deleted. The
# stub tells it deletes by a redirection, not a command: a bash that is waiting for a child which
# ends by itself goes on after the signal (and then sleeps for ever).
real_rm="$(type -P rm)"
mkdir "$tmp/stub"
printf '#!/usr/bin/env bash\n"%s" -rf -- "${@: -1}"\n: >"%s"\nexec sleep infinity\n' "$real_rm" "$tmp/deleting" >"$tmp/stub/rm"
chmod +x "$tmp/stub/rm"
interrupted() {
  local signal="$1" folder="$2" run
  "$real_rm" -f "$tmp/deleting"
  # A process group of its own, which takes Ctrl-C as a terminal's foreground job does.
  set -m
  (
    export PATH="$tmp/stub:$PATH"
    ec_demo_hold "$folder" && ec_demo_folder "$folder"
  ) 2>/dev/null &
  run=$!
  set +m
  until_true test -e "$tmp/deleting" || fail "SIG$signal: the run did not delete $folder"
  kill -"$signal" -- -"$run"
  wait "$run" && fail "SIG$signal: the run went on after the signal"
  [[ -n "$(ls -A "$folder" | grep -vx "$EC_DEMO_MARKER")" ]] || fail "SIG$signal: the deletion was not interrupted"
}

# A run interrupted while it deletes its previous folder, by Ctrl-C or a kill: the folder keeps
# its marker, and the next run takes it and deletes the rest.
run_interrupted() {
  local signal folder
  for signal in INT KILL; do
    folder="$tmp/interrupted-$signal/demo"
    played "$folder"
    interrupted "$signal" "$folder"
    [[ -f "$folder/$EC_DEMO_MARKER" ]] || fail "SIG$signal: the marker went before the rest"
    (ec_demo_hold "$folder" && ec_demo_folder "$folder") 2>"$tmp/err" ||
      fail "SIG$signal: the next run refused: $(cat "$tmp/err")"
    [[ "$(ls -A "$folder")" == "$EC_DEMO_MARKER" ]] || fail "SIG$signal: the next run left $(ls -A "$folder" | head -3)"
  done
}

# The demo day played after a run was killed while it deleted its previous folder: the next
# run takes the half-deleted folder and plays afresh, the previous prints gone.
run_after_interrupt() {
  local folder="$tmp/demo-data"
  played "$folder"
  interrupted KILL "$folder"
  (EC_DEMO_DATA="$folder" ec_demo_play >"$tmp/play.out" 2>&1) || fail "the next run did not play: $(tail -5 "$tmp/play.out")"
  played_afresh "$folder" "$tmp/play.out"
  compgen -G "$folder/print/previous*" >/dev/null && fail "a print of the previous run was kept"
}

# EC_DEMO_DATA=. twice in an empty folder: the first run makes its station there (a short
# day), the second plays the demo day afresh in it.
run_current_folder() {
  mkdir "$tmp/here"
  printf 'init\nexpect 0\n' >"$tmp/short.txt"
  (cd "$tmp/here" && EC_DEMO_DATA=. ec_demo_play "$tmp/short.txt" >"$tmp/first.out" 2>&1) ||
    fail "the first run did not play: $(tail -5 "$tmp/first.out")"
  grep -q "(new: databases created and seeded)" "$tmp/first.out" || fail "the first run made no station"
  (cd "$tmp/here" && EC_DEMO_DATA=. ec_demo_play >"$tmp/second.out" 2>&1) ||
    fail "the second run did not play: $(tail -5 "$tmp/second.out")"
  played_afresh "$tmp/here" "$tmp/second.out"
}

# The PDF files a play lists in its print folder.
listed() { sed -n '/^print folder /,$p' "$1" | grep '^  .*\.pdf$'; }

# played_afresh FOLDER OUTPUT: the play of OUTPUT made a new station in FOLDER, and the prints it
# lists are those of the folder, each one of this play's.
played_afresh() {
  local folder="$1" out="$2" pdfs
  grep -q "(new: databases created and seeded)" "$out" || fail "no new station: $(head -3 "$out")"
  grep -qx "scenario done" "$out" || fail "the scenario was not done"
  pdfs="$(listed "$out" | wc -l)"
  ((pdfs == $(ls "$folder/print" | grep -c '\.pdf$'))) || fail "the host listed $pdfs PDF files, the folder holds others"
  ((pdfs >= 20)) || fail "the day printed $pdfs PDF files"
  [[ -f "$folder/$EC_DEMO_MARKER" ]] || fail "no marker after the play"
}

# A folder of the user's mounted (bound) inside the demo's own, at DEMO/sub and deeper at a name
# with a space: the play refuses in one line naming the mount, before it deletes anything: the
# mounted files stand, so do the demo's own; once unmounted, the next run takes the folder. Run
# in a mount namespace of its own, whose mounts go with it however the test ends; skipped (77)
# where the system makes none or refuses the mount.
run_mounted() {
  if [[ -z "${EC_MOUNT_NAMESPACE:-}" ]]; then
    if ! unshare -m --propagation private true 2>"$tmp/err"; then
      echo "demo folder, mounted: skipped: no mount namespace here: $(cat "$tmp/err")"
      exit 77
    fi
    EC_MOUNT_NAMESPACE=1 unshare -m --propagation private bash "$0" mounted
    exit
  fi
  local demo="$tmp/mounted/demo" mine="$tmp/mine" at expected
  mkdir "$mine" && echo "keep" >"$mine/notes.txt"
  for at in "sub" "print/my files"; do
    played "$demo"
    mkdir -p "$demo/$at"
    if ! mount --bind "$mine" "$demo/$at" 2>"$tmp/err"; then
      echo "demo folder, mounted: skipped: the mount was refused: $(cat "$tmp/err")"
      exit 77
    fi
    (EC_DEMO_DATA="$demo" EC_BUILD="$tmp/no-build" ec_demo_play >"$tmp/play.out" 2>&1) && fail "$at: the demo played"
    expected="scripts/run: a file system is mounted inside the demo folder $demo, at $demo/$at: nothing is deleted"
    expected+=" and the demo is not played. Unmount it, or name another folder in EC_DEMO_DATA."
    [[ "$(cat "$tmp/play.out")" == "$expected" ]] || fail "$at: not one line naming the mount: $(cat "$tmp/play.out")"
    [[ "$(cat "$mine/notes.txt" 2>/dev/null)" == keep ]] || fail "$at: the mounted file is gone"
    [[ -e "$demo/SYSDB.db" && -e "$demo/print/previous (1).pdf" && -f "$demo/$EC_DEMO_MARKER" ]] ||
      fail "$at: the demo's own files were deleted"
    umount "$demo/$at" || fail "$at: cannot unmount"
    ec_demo_folder "$demo" || fail "$at: the folder unmounted was refused"
    [[ "$(ls -A "$demo")" == "$EC_DEMO_MARKER" ]] || fail "$at: the folder unmounted was not emptied"
    [[ "$(cat "$mine/notes.txt" 2>/dev/null)" == keep ]] || fail "$at: the unmounted file is gone"
  done
}

if (($#)); then
  EC_BUILD="${2:-}"
  "run_$1"
  ((failed)) && exit 1
  echo "demo folder, $1: all held"
  exit 0
fi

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
mkfifo "$tmp/release"
(
  ec_demo_hold "$tmp/plays/demo" && ec_demo_folder "$tmp/plays/demo" && echo "first" >"$tmp/plays/demo/print.pdf" &&
    touch "$tmp/first-holds" && read -r <"$tmp/release"
) &
first=$!
until_true test -e "$tmp/first-holds" || fail "the first play did not take its folder"
ln -s plays "$tmp/plays-link"
(ec_demo_hold "$tmp/plays-link/demo/" && ec_demo_folder "$tmp/plays-link/demo") 2>"$tmp/second.err" &
second=$!
until_true grep -q "waiting until it ends" "$tmp/second.err" ||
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
until_true grep -qs "start first" "$tmp/builds" || fail "the first build did not start"
(BUILD_NAME=second ec_build "$tmp/build") 2>"$tmp/second-build.err" &
second=$!
until_true grep -q "waiting until it ends" "$tmp/second-build.err" ||
  fail "the second build did not say that it waits: $(cat "$tmp/second-build.err")"
grep -q "start second" "$tmp/builds" && fail "the second build ran beside the first"
echo >"$tmp/release"
wait "$first" || fail "the first build failed"
wait "$second" || fail "the second build failed"
[[ "$(tr '\n' ' ' <"$tmp/builds")" == "start first end first start second end second " ]] ||
  fail "the builds overlapped: $(cat "$tmp/builds")"

# "." and "dir/." name a folder as any other name does: the demo's own is made fresh in place.
# A folder that the current folder lies in is refused, nothing deleted.
mkdir "$tmp/here"
(cd "$tmp/here" && ec_demo_hold . && ec_demo_folder . && touch SYSDB.db && ec_demo_folder .) || fail "\".\" was refused"
[[ -e "$tmp/here/SYSDB.db" ]] && fail "\".\": the old station was kept"
touch "$tmp/here/SYSDB.db"
(cd "$tmp" && ec_demo_folder here/.) || fail "\"here/.\" was refused"
[[ -e "$tmp/here/SYSDB.db" ]] && fail "\"here/.\": the old station was kept"
mkdir "$tmp/here/print" && touch "$tmp/here/SYSDB.db"
(cd "$tmp/here/print" && ec_demo_folder ..) 2>"$tmp/err" && fail "\"..\" was taken from a folder inside it"
grep -q "lies in .., which a run deletes: nothing is deleted" "$tmp/err" || fail "\"..\": no clear message: $(cat "$tmp/err")"
[[ -d "$tmp/here/print" && -e "$tmp/here/SYSDB.db" ]] || fail "\"..\": something was deleted"

((failed)) && exit 1
echo "demo folder: all cases held"
