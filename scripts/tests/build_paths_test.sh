#!/usr/bin/env bash
# No library or program an installation ships names a path of the sources or the build folder
# (their sources are compiled with -ffile-prefix-map): nothing in the files, neither a source's
# name (__FILE__) nor the debug information.
#   build_paths_test.sh SOURCE_FOLDER BUILD_FOLDER FILE...
set -u
source="$(cd "$1" && pwd -P)"
build="$(cd "$2" && pwd -P)"
shift 2
failed=0
for file in "$@"; do
  for place in "$source" "$build"; do
    hits="$(grep -caF "$place" "$file")"
    ((hits == 0)) || { echo "FAIL: ${file##*/} names $place $hits times: $(strings -a "$file" | grep -F "$place" | head -3)"; failed=1; }
  done
done
((failed)) && exit 1
echo "the $# shipped files name no path of the sources or the build"
