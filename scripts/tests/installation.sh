# Shared by the installation's tests (install_test.sh, host_build_test.sh): the installation
# made into a temporary folder and moved, and the checks that what runs from it loads nothing
# from the build folder or the sources.
#   source installation.sh BUILD_FOLDER SOURCE_FOLDER
# sets build, source, tmp (removed at the end), dir (the moved installation), lib and data (its
# library and share folders), and fail, which marks the test failed.
set -u
build="$(cd "$1" && pwd -P)"
source="$(cd "$2" && pwd -P)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
tmp="$(cd "$tmp" && pwd -P)"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
case "$tmp/" in
  "$build/"* | "$source/"*)
    echo "FAIL: the temporary folder $tmp lies in the build or source folder: set TMPDIR elsewhere"
    exit 1
    ;;
esac

if ! cmake --install "$build" --prefix "$tmp/installed" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
mv "$tmp/installed" "$tmp/moved"
dir="$tmp/moved"
lib="$dir/lib/ecdll"
data="$dir/share/ecdll"

# LD_DEBUG=libs output (files PREFIX.pid) naming no path of the build folder or the sources,
# and showing the module loaded from MODULE (default: the installation's).
searched_nothing_built() {
  local what="$1" prefix="$2" hits
  hits="$(grep -hF -e "$build/" -e "$source/" "$prefix".* | head -5)"
  [[ -z "$hits" ]] || fail "$what: the build folder or the sources were searched:"$'\n'"$hits"
}
loaded_from_installation() {
  searched_nothing_built "$1" "$2"
  grep -qF "calling init: ${3:-$lib/libEcDll.so}" "$2".* || fail "$1: the module was not loaded from $lib"
}

# run_chost WHAT PROGRAM [MODULE]: the C host (host/tests/CHost.c) built as PROGRAM opens a
# fresh station through the installation's server and a window through its module (MODULE: the
# installation's module as the host's build names it).
run_chost() {
  local what="$1" program="$2" module="${3:-$lib/libEcDll.so}" name="${1//[^a-z]/}"
  [[ "$(realpath "$module")" == "$lib/libEcDll.so" ]] || fail "$what: $module is not the installation's module"
  if ! LD_DEBUG=libs LD_DEBUG_OUTPUT="$tmp/ld-$name" "$program" "$module" "$data/seed" "$data/station" \
    "$tmp/station-$name" >"$tmp/chost.out" 2>&1; then
    cat "$tmp/chost.out"
    fail "$what did not open its station and window"
    return
  fi
  loaded_from_installation "$what" "$tmp/ld-$name" "$module"
  grep -qF "window 11 answered 0" "$tmp/chost.out" || fail "$what said: $(cat "$tmp/chost.out")"
}
