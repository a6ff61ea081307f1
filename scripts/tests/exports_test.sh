#!/usr/bin/env bash
# Only the interface leaves the installation's libraries (cmake/EcExports.cmake, the one list):
# - every dynamic symbol each installed library defines is a name or matches a pattern of its
#   version script, and every plain name listed there is defined;
# - a host with names of its own that the libraries once exported (host/tests/CHostNames.c and
#   CHostNames.cpp: C names, the Windows API's functions, the form library's classes at global
#   scope) runs host/tests/CHost.c as without them, linked with -lEcDll and, apart, -rdynamic
#   with the module loaded by dlopen.
# PART is listed (the first) or names (the second), each a test entry.
#   exports_test.sh BUILD_FOLDER SOURCE_FOLDER C_COMPILER CXX_COMPILER PART [FLAGS]
set -u
build="$(cd "$1" && pwd -P)"
source="$(cd "$2" && pwd -P)"
cc="$3"
cxx="$4"
part="$5"
flags=(${6:-})
[[ "$part" == listed || "$part" == names ]] || { echo "FAIL: no part $part"; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! cmake --install "$build" --prefix "$tmp/dir" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
lib="$tmp/dir/lib/ecdll"
data="$tmp/dir/share/ecdll"
maps="$build/exports"
shopt -s nullglob

# A version script's global names: C names to c_names, C++ patterns (extern "C++") to
# cxx_patterns.
read_map() {
  c_names=()
  cxx_patterns=()
  local line cxx=0
  while IFS= read -r line; do
    line="${line#"${line%%[![:space:]]*}"}"
    case "$line" in
      'local:'*) break ;;
      'extern "C++" {') cxx=1 ;;
      '};') cxx=0 ;;
      '"'*'";') cxx_patterns+=("${line:1:${#line}-3}") ;;
      *';') ((cxx)) || c_names+=("${line%;}") ;;
    esac
  done <"$1"
}

libraries=0
[[ "$part" == listed ]] && for file in "$lib"/*.so; do
  name="$(basename "$file" .so)"
  name="${name#lib}"
  libraries=$((libraries + 1))
  if [[ ! -f "$maps/$name.map" ]]; then
    fail "lib$name.so has no version script in cmake/EcExports.cmake"
    continue
  fi
  read_map "$maps/$name.map"
  # Raw and demangled names, in the same (symbol table) order.
  mapfile -t raw < <(nm -D --defined-only --no-sort "$file" | awk '{ print $3 }')
  mapfile -t shown < <(nm -D --defined-only --no-sort -C "$file" | cut -d' ' -f3-)
  ((${#raw[@]} == ${#shown[@]})) || fail "lib$name.so: nm listed ${#raw[@]} names, demangled ${#shown[@]}"
  for i in "${!raw[@]}"; do
    symbol="${raw[$i]}"
    listed=0
    if [[ "$symbol" == _Z* ]]; then
      for pattern in "${cxx_patterns[@]}"; do
        # shellcheck disable=SC2053
        [[ "${shown[$i]}" == $pattern ]] && listed=1 && break
      done
    else
      for pattern in "${c_names[@]}"; do
        # shellcheck disable=SC2053
        [[ "$symbol" == $pattern ]] && listed=1 && break
      done
    fi
    ((listed)) || fail "lib$name.so exports ${shown[$i]}, which its version script does not list"
  done
  for pattern in "${c_names[@]}"; do
    [[ "$pattern" == *'*'* ]] && continue
    printf '%s\n' "${raw[@]}" | grep -qxF "$pattern" || fail "lib$name.so lacks $pattern, which its version script lists"
  done
done
if [[ "$part" == listed ]]; then
  ((libraries >= 9)) || fail "only $libraries libraries installed"
  for map in "$maps"/*.map; do
    [[ -f "$lib/lib$(basename "$map" .map).so" ]] || fail "$(basename "$map"): no such library installed"
  done
  ((failed == 0)) && echo "$libraries libraries export what cmake/EcExports.cmake lists"
  exit "$failed"
fi

# The host with names of its own: those names are in its dynamic symbol table, where the
# libraries would find them first.
compiled=1
"$cc" "${flags[@]}" -std=c11 -Wall -Wextra -Werror -pedantic -I"$tmp/dir/include/ecdll" -c -o "$tmp/chost.o" \
  "$source/host/tests/CHost.c" || compiled=0
"$cc" "${flags[@]}" -std=c11 -Wall -Wextra -Werror -pedantic -c -o "$tmp/names_c.o" "$source/host/tests/CHostNames.c" ||
  compiled=0
"$cxx" "${flags[@]}" -std=c++20 -Wall -Wextra -Werror -c -o "$tmp/names_cxx.o" "$source/host/tests/CHostNames.cpp" ||
  compiled=0
((compiled)) || fail "the host with names of its own does not compile"
objects=("$tmp/chost.o" "$tmp/names_c.o" "$tmp/names_cxx.o")
declare -A link=(
  [linked]="-Wl,--no-as-needed -lEcDll -lqordbhost -ldl"
  [rdynamic]="-rdynamic -lqordbhost -ldl"
)
for how in linked rdynamic; do
  # shellcheck disable=SC2086
  if ((compiled)) && ! "$cxx" "${flags[@]}" -o "$tmp/chost-$how" "${objects[@]}" -L"$lib" ${link[$how]} \
    -Wl,-rpath,"$lib" 2>"$tmp/link.out"; then
    cat "$tmp/link.out"
    fail "the host with names of its own ($how) does not link"
    continue
  fi
  ((compiled)) || continue
  if [[ "$how" == rdynamic ]]; then
    exported="$(nm -D --defined-only "$tmp/chost-$how" | awk '{ print $3 }')"
    for symbol in Application BeginTxn WinExportTable InitLibrary GetLastError _Z12GetLastErrorv \
      _ZN12TApplicationC1Ev _ZN11TCustomForm9ShowModalEv; do
      grep -qxF "$symbol" <<<"$exported" || fail "the host ($how) does not export its own $symbol"
    done
  fi
  "$tmp/chost-$how" "$lib/libEcDll.so" "$data/seed" "$data/station" "$tmp/station-$how" >"$tmp/$how.out" 2>&1
  status=$?
  if ((status != 0)); then
    fail "the host with names of its own ($how) failed (exit $status): $(tail -5 "$tmp/$how.out")"
  else
    grep -qF "EcGetData 0, window 11 answered 0" "$tmp/$how.out" || fail "the host ($how) said: $(cat "$tmp/$how.out")"
  fi
done

((failed == 0)) && echo "the host's own names left alone"
exit "$failed"
