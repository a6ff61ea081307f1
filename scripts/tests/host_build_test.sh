#!/usr/bin/env bash
# A host written in C (host/tests/CHost.c) built against the installation (cmake/EcInstall.cmake)
# moved elsewhere, as hosts build: a CMake project with find_package(EcDll CONFIG), and a build
# with pkg-config's flags of ecdll. Each host opens a fresh station through the installation's
# server and a window through its module, loading nothing from the build folder or the
# sources. The CMake project also builds a host linked with the module itself.
# PART is cmake (a) or pkgconfig (b), each a test entry.
#   host_build_test.sh BUILD_FOLDER SOURCE_FOLDER C_COMPILER PART [C_FLAGS]
source "$(dirname "$0")/installation.sh"
cc="$3"
part="$4"
cflags="${5:-}"
warnings=(-std=c11 -Wall -Wextra -Werror -pedantic)
[[ "$part" == cmake || "$part" == pkgconfig ]] || { echo "FAIL: no part $part"; exit 1; }

# (a) CMake: the package found by its prefix, a version asked for.
if [[ "$part" == cmake ]]; then
mkdir "$tmp/cmake-host"
cat >"$tmp/cmake-host/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(CHost LANGUAGES C)
find_package(EcDll 1 CONFIG REQUIRED)
add_executable(chost ${CHOST_SOURCE})
target_compile_options(chost PRIVATE ${WARNINGS})
target_link_libraries(chost PRIVATE EcDll::qordbhost ${CMAKE_DL_LIBS})
add_executable(linked linked.c)
target_compile_options(linked PRIVATE ${WARNINGS})
target_link_libraries(linked PRIVATE EcDll::EcDll)
file(WRITE ${CMAKE_BINARY_DIR}/module.txt "${EcDll_MODULE_FILE}")
EOF
cat >"$tmp/cmake-host/linked.c" <<'EOF'
#include <stdio.h>

#include "EcDllC.h"

int main(void) {
  char* text = EcGetErrText(NULL);
  printf("linked: the last error \"%s\"\n", text);
  EcFreePtr(text);
  return 0;
}
EOF
if ! cmake -S "$tmp/cmake-host" -B "$tmp/cmake-build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_PREFIX_PATH="$dir" -DCHOST_SOURCE="$source/host/tests/CHost.c" "-DWARNINGS=$(IFS=';' && echo "${warnings[*]}")" \
  >"$tmp/cmake.out" 2>&1 || ! cmake --build "$tmp/cmake-build" >>"$tmp/cmake.out" 2>&1; then
  cat "$tmp/cmake.out"
  fail "the CMake project does not build against the installation"
else
  run_chost "the C host built with CMake" "$tmp/cmake-build/chost" "$(cat "$tmp/cmake-build/module.txt")"
  if ! LD_DEBUG=libs LD_DEBUG_OUTPUT="$tmp/ld-linked" "$tmp/cmake-build/linked" >"$tmp/linked.out" 2>&1; then
    cat "$tmp/linked.out"
    fail "the host linked with the module did not run"
  fi
  loaded_from_installation "the host linked with the module" "$tmp/ld-linked"
  grep -qxF 'linked: the last error ""' "$tmp/linked.out" || fail "the linked host said: $(cat "$tmp/linked.out")"
fi
fi

# (b) pkg-config: its flags, and the module's file as its variable.
if [[ "$part" == pkgconfig ]]; then
pc() { PKG_CONFIG_PATH="$dir/lib/pkgconfig" pkg-config "$@" ecdll; }
if ! flags="$(pc --cflags --libs)" || ! module="$(pc --variable=module)"; then
  fail "pkg-config does not find ecdll in the installation"
elif ! "$cc" $cflags "${warnings[@]}" -o "$tmp/chost-pc" "$source/host/tests/CHost.c" $flags -ldl 2>"$tmp/cc.out"; then
  cat "$tmp/cc.out"
  fail "the C host does not build with pkg-config's flags ($flags)"
else
  run_chost "the C host built with pkg-config" "$tmp/chost-pc" "$module"
fi
fi

((failed == 0)) && echo "the host built with $part runs from the moved installation"
exit "$failed"
