#!/usr/bin/env bash
# The installation a host ships (cmake/EcInstall.cmake), made into a temporary folder and then
# moved: every installed program and library finds the project's libraries relative to itself;
# the moved host stand-in plays the demo day with its own seed data; a host written in C
# (host/tests/CHost.c, compiled here against the installation) opens a fresh station through
# the server's C interface and a window through the moved module. A library loaded from the
# build folder or the sources (LD_DEBUG=libs) fails the test. The installed programs hold no
# place of the build or the sources; with the installation's share folder or its library folder
# taken away they say so, naming it, and do nothing. A host that defines the headers' macros
# itself compiles with them cleanly. PART is files (what is installed), day (the day played) or
# hosts (the C host, and the programs without the installation's folders), each a test entry.
#   install_test.sh BUILD_FOLDER SOURCE_FOLDER C_COMPILER PART [C_FLAGS]
source "$(dirname "$0")/installation.sh"
cc="$3"
part="$4"
cflags=(${5:-})
[[ "$part" == files || "$part" == day || "$part" == hosts ]] || { echo "FAIL: no part $part"; exit 1; }

if [[ "$part" == files ]]; then

# What a host ships, where the README says.
for file in lib/ecdll/{libEcDll,libqordbcli,libqordbhost,libedi2rdm,libedi_folders,libxml_exchange,libduvuderedizo,libplatform_vcl,libplatform_win}.so \
  bin/ecdll-host bin/ec-grow-station lib/ecdll/ecdll-host lib/ecdll/ec-grow-station share/ecdll/scenarios/demo.txt share/ecdll/station/EcKulso.ini \
  share/ecdll/station/customers.seed share/ecdll/station/floppy/1_telepites.dat share/ecdll/seed/SYSDB.seed \
  include/ecdll/QorDbHostC.h include/ecdll/EcDllC.h lib/cmake/EcDll/EcDllConfig.cmake \
  lib/cmake/EcDll/EcDllConfigVersion.cmake lib/pkgconfig/ecdll.pc; do
  [[ -f "$dir/$file" ]] || fail "the installation lacks $file"
done

# Every ELF file: each library it needs that the build made lies in the installation's library
# folder, found by its RUNPATH (which a file needing none of them, a launcher, may lack), each
# entry of which is relative to itself; no RPATH.
built="$(find "$build" -name '*.so' -printf '%f\n' | sort -u)"
elves=0
while IFS= read -r -d '' file; do
  [[ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" == 7f454c46 ]] || continue
  elves=$((elves + 1))
  dynamic="$(readelf -d "$file")"
  runpath="$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")"
  IFS=: read -ra entries <<<"$runpath"
  for entry in "${entries[@]}"; do
    [[ "$entry" == '$ORIGIN'* ]] || fail "${file#$dir/}: RUNPATH $runpath holds $entry"
  done
  grep -q '(RPATH)' <<<"$dynamic" && fail "${file#$dir/} has an RPATH"
  while read -r needed; do
    grep -qxF "$needed" <<<"$built" || continue
    [[ -f "$lib/$needed" ]] || fail "${file#$dir/} needs $needed, not installed"
    [[ -n "$runpath" ]] || fail "${file#$dir/} needs $needed and has no RUNPATH"
  done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
done < <(find "$dir" -type f -print0)
((elves >= 13)) || fail "only $elves ELF files installed"

# The installed programs know no place of the build or the sources: not the module the build
# made, not the source tree (a text of its own, NUL-ended).
for program in {bin,lib/ecdll}/{ecdll-host,ec-grow-station}; do
  grep -qaF "$build/module/libEcDll.so" "$dir/$program" && fail "$program names the build's module"
  grep -qaP "\\Q$source\\E\\x00" "$dir/$program" && fail "$program names the source tree"
done

# The grown-station tool finds its libraries and binds every symbol.
LD_BIND_NOW=1 "$dir/bin/ec-grow-station" --help >"$tmp/grow.out" 2>&1 || fail "ec-grow-station --help: $(cat "$tmp/grow.out")"
fi

if [[ "$part" == day ]]; then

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
fi

if [[ "$part" == hosts ]]; then

# (b) A host written in C, built against the installation, linked with the server's host side
# only; the module loaded by its path. The same host defining the headers' macros itself (the
# calling convention, the export attributes; TRUE and FALSE as a Windows host has them)
# compiles cleanly: the headers keep the host's.
compile_chost() {
  local program="$1"
  shift
  "$cc" "${cflags[@]}" -std=c11 -Wall -Wextra -Werror -pedantic "$@" -I"$dir/include/ecdll" -o "$program" \
    "$source/host/tests/CHost.c" -L"$lib" -lqordbhost -ldl -Wl,-rpath,"$lib" 2>"$tmp/cc.out" && return 0
  cat "$tmp/cc.out"
  return 1
}
if compile_chost "$tmp/chost"; then
  run_chost "the C host" "$tmp/chost"
else
  fail "the C host does not compile against the installation"
fi
compile_chost "$tmp/chost-macros" "-DECDLL_CALL=__attribute__(())" -DEC_EXPORT=extern -DQDB_HOST_EXPORT=extern \
  -DTRUE=1 -DFALSE=0 || fail "the C host defining the headers' macros does not compile against the installation"

# The seed data are the installation's: without them a new station cannot be made.
mv "$data/seed" "$data/seed.away"
"$dir/bin/ecdll-host" "$tmp/station2" "$data/scenarios/demo.txt" >"$tmp/host2.out" 2>&1 &&
  fail "a station was made without the installation's seed data"
grep -qF "the station cannot be created" "$tmp/host2.out" || fail "without seed data: $(cat "$tmp/host2.out")"

# Without the installation's share folder, or its library folder (the programs' own libraries
# with it: their launchers say so), the programs say so, naming it, and fail with status 1:
# nothing taken from the build or the sources instead, no station made.
cp "$data/scenarios/demo.txt" "$tmp/demo.txt"
for folder in "$data" "$lib"; do
  mv "$folder" "$folder.away"
  for program in ecdll-host ec-grow-station; do
    args=("$tmp/station3")
    [[ "$program" == ecdll-host ]] && args+=("$tmp/demo.txt")
    rm -f "$tmp/ld-bare".*
    LD_DEBUG=libs LD_DEBUG_OUTPUT="$tmp/ld-bare" "$dir/bin/$program" "${args[@]}" >"$tmp/bare.out" 2>&1
    status=$?
    ((status == 1)) || fail "$program without ${folder#$dir/} ended with status $status"
    grep -qxF "$program: the installation's folder $folder is missing" "$tmp/bare.out" ||
      fail "$program without ${folder#$dir/} said: $(cat "$tmp/bare.out")"
    searched_nothing_built "$program without ${folder#$dir/}" "$tmp/ld-bare"
    grep -qF "libEcDll.so" "$tmp/ld-bare".* && fail "$program without ${folder#$dir/} loaded a module"
    [[ -e "$tmp/station3" ]] && fail "$program without ${folder#$dir/} made its station"
  done
  mv "$folder.away" "$folder"
done
fi

((failed == 0)) && echo "the moved installation works ($part)${elves:+: $elves ELF files}${pdfs:+: $pdfs PDF files of the day}"
exit "$failed"
