#!/usr/bin/env bash
# The installation a host ships (cmake/EcInstall.cmake), made into a temporary folder and then
# moved: every installed program and library finds the project's libraries relative to itself;
# the moved host stand-in plays the demo day with its own seed data; a host written in C
# (host/tests/CHost.c, compiled here against the installation) opens a fresh station through
# the server's C interface and a window through the moved module. A library loaded from the
# build folder or the sources (LD_DEBUG=libs) fails the test. The installed programs hold no
# place of the build or the sources; with the installation's share folder taken away they say
# so, naming it, and do nothing.
#   install_test.sh BUILD_FOLDER SOURCE_FOLDER C_COMPILER [C_FLAGS]
set -u
build="$(cd "$1" && pwd -P)"
source="$(cd "$2" && pwd -P)"
cc="$3"
cflags=(${4:-})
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

# What a host ships, where the README says.
for file in lib/ecdll/{libEcDll,libqordbcli,libqordbhost,libedi2rdm,libedi_folders,libxml_exchange,libduvuderedizo,libplatform_vcl,libplatform_win}.so \
  bin/ecdll-host bin/ec-grow-station share/ecdll/scenarios/demo.txt share/ecdll/station/EcKulso.ini \
  share/ecdll/station/customers.seed share/ecdll/station/floppy/1_telepites.dat share/ecdll/seed/SYSDB.seed \
  include/ecdll/QorDbHostC.h include/ecdll/EcDllC.h; do
  [[ -f "$dir/$file" ]] || fail "the installation lacks $file"
done

# Every ELF file: each entry of its RUNPATH relative to itself, no RPATH; each library it needs
# that the build made lies in the installation's library folder.
built="$(find "$build" -name '*.so' -printf '%f\n' | sort -u)"
elves=0
while IFS= read -r -d '' file; do
  [[ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" == 7f454c46 ]] || continue
  elves=$((elves + 1))
  dynamic="$(readelf -d "$file")"
  runpath="$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")"
  [[ -n "$runpath" ]] || fail "${file#$dir/} has no RUNPATH"
  IFS=: read -ra entries <<<"$runpath"
  for entry in "${entries[@]}"; do
    [[ "$entry" == '$ORIGIN'* ]] || fail "${file#$dir/}: RUNPATH $runpath holds $entry"
  done
  grep -q '(RPATH)' <<<"$dynamic" && fail "${file#$dir/} has an RPATH"
  while read -r needed; do
    grep -qxF "$needed" <<<"$built" && [[ ! -f "$lib/$needed" ]] && fail "${file#$dir/} needs $needed, not installed"
  done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
done < <(find "$dir" -type f -print0)
((elves >= 11)) || fail "only $elves ELF files installed"

# LD_DEBUG=libs output (files PREFIX.pid) naming no path of the build folder or the sources,
# and showing the module loaded from the installation.
searched_nothing_built() {
  local what="$1" prefix="$2" hits
  hits="$(grep -hF -e "$build/" -e "$source/" "$prefix".* | head -5)"
  [[ -z "$hits" ]] || fail "$what: the build folder or the sources were searched:"$'\n'"$hits"
}
loaded_from_installation() {
  searched_nothing_built "$@"
  grep -qF "calling init: $lib/libEcDll.so" "$2".* || fail "$1: the module was not loaded from $lib"
}

# The installed programs know no place of the build or the sources: not the module the build
# made, not the source tree (a text of its own, NUL-ended).
for program in ecdll-host ec-grow-station; do
  grep -qaF "$build/module/libEcDll.so" "$dir/bin/$program" && fail "bin/$program names the build's module"
  grep -qaP "\\Q$source\\E\\x00" "$dir/bin/$program" && fail "bin/$program names the source tree"
done

# The grown-station tool finds its libraries and binds every symbol.
LD_BIND_NOW=1 "$dir/bin/ec-grow-station" --help >"$tmp/grow.out" 2>&1 || fail "ec-grow-station --help: $(cat "$tmp/grow.out")"

# (a) The moved host stand-in plays the demo day with its own seed data and module.
if ! LD_DEBUG=libs LD_DEBUG_OUTPUT="$tmp/ld-host" "$dir/bin/ecdll-host" "$tmp/station" "$data/scenarios/demo.txt" \
  >"$tmp/host.out" 2>&1; then
  tail -20 "$tmp/host.out"
  fail "the installed host stand-in did not play the demo"
fi
loaded_from_installation "ecdll-host" "$tmp/ld-host"
grep -qxF "station $tmp/station (new: databases created and seeded)" "$tmp/host.out" || fail "no new station"
pdfs=0
for pdf in "$tmp/station/print"/*.pdf; do
  [[ -f "$pdf" ]] || continue
  pdfs=$((pdfs + 1))
  [[ "$(head -c 5 "$pdf")" == %PDF- ]] || fail "${pdf##*/} is no PDF file"
  grep -qxF "  ${pdf##*/}" "$tmp/host.out" || fail "${pdf##*/} not listed by the host"
done
for name in "Tanúsítvány" "Számviteli bizonylat" "Üzenetek beolvasása"; do
  compgen -G "$tmp/station/print/$name*.pdf" >/dev/null || fail "the day's prints lack $name"
done
((pdfs >= 10)) || fail "the day printed $pdfs PDF files"

# (b) A host written in C, built against the installation, linked with the server's host side
# only; the module loaded by its path.
if ! "$cc" "${cflags[@]}" -std=c11 -Wall -Wextra -Werror -pedantic -I"$dir/include/ecdll" -o "$tmp/chost" \
  "$source/host/tests/CHost.c" -L"$lib" -lqordbhost -ldl -Wl,-rpath,"$lib" 2>"$tmp/cc.out"; then
  cat "$tmp/cc.out"
  fail "the C host does not compile against the installation"
elif ! LD_DEBUG=libs LD_DEBUG_OUTPUT="$tmp/ld-chost" "$tmp/chost" "$lib/libEcDll.so" "$data/seed" "$data/station" \
  "$tmp/cstation" >"$tmp/chost.out" 2>&1; then
  cat "$tmp/chost.out"
  fail "the C host did not open its station and window"
else
  loaded_from_installation "the C host" "$tmp/ld-chost"
  grep -qF "window 11 answered 0" "$tmp/chost.out" || fail "the C host said: $(cat "$tmp/chost.out")"
fi

# The seed data are the installation's: without them a new station cannot be made.
mv "$data/seed" "$data/seed.away"
"$dir/bin/ecdll-host" "$tmp/station2" "$data/scenarios/demo.txt" >"$tmp/host2.out" 2>&1 &&
  fail "a station was made without the installation's seed data"
grep -qF "the station cannot be created" "$tmp/host2.out" || fail "without seed data: $(cat "$tmp/host2.out")"

# Without the installation's share folder the programs say so, naming it, and fail: nothing
# taken from the build or the sources instead, no station made.
mv "$data" "$data.away"
for program in ecdll-host ec-grow-station; do
  args=("$tmp/station3")
  [[ "$program" == ecdll-host ]] && args+=("$data.away/scenarios/demo.txt")
  rm -f "$tmp/ld-bare".*
  LD_DEBUG=libs LD_DEBUG_OUTPUT="$tmp/ld-bare" "$dir/bin/$program" "${args[@]}" >"$tmp/bare.out" 2>&1 &&
    fail "$program ran without the installation's share folder"
  grep -qxF "$program: the installation's folder $data is missing" "$tmp/bare.out" ||
    fail "$program without share/ecdll said: $(cat "$tmp/bare.out")"
  searched_nothing_built "$program without share/ecdll" "$tmp/ld-bare"
  grep -qF "libEcDll.so" "$tmp/ld-bare".* && fail "$program without share/ecdll loaded a module"
  [[ -e "$tmp/station3" ]] && fail "$program without share/ecdll made its station"
done
mv "$data.away" "$data"

((failed == 0)) && echo "the moved installation works: $elves ELF files, $pdfs PDF files of the day"
exit "$failed"
