# Instrumented builds, each in a build folder of its own (scripts/test, scripts/fuzz).
#
# EC_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer over every library, program and
# test; any report stops the program. Leaks inside fontconfig are suppressed by
# cmake/lsan.supp (scripts/test hands it to LeakSanitizer).
#
# EC_FUZZ: built with clang for libFuzzer: coverage and AddressSanitizer over everything, the
# fuzz targets linked with libFuzzer's driver. Clang takes no -fexec-charset, so narrow
# literals stay UTF-8 there (the parsers under fuzzing do not depend on the texts' bytes).
option(EC_SANITIZE "AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(EC_FUZZ "Coverage-guided fuzz targets (clang, libFuzzer)" OFF)

if(EC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(EC_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "EC_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The compiler's options for sources: UTF-8 in, code page 1250 out where the compiler can.
function(ec_charset_options out)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(${out} -finput-charset=UTF-8 PARENT_SCOPE)
  else()
    set(${out} -finput-charset=UTF-8 -fexec-charset=CP1250 PARENT_SCOPE)
  endif()
endfunction()
