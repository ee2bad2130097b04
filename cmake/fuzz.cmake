# The libFuzzer build (preset `fuzz`, clang): the host's libraries instrumented for coverage
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets of
# tests/fuzz/targets. The host's folders are only defined here, so a build makes no more of
# them than the targets link.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "the fuzz build needs clang (libFuzzer): scripts/setup.sh --fuzz installs it")
endif()
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# Every finding stops the run: a report that only prints would let a target go on past it.
# -O1 and line tables: fast enough to fuzz, quick to build, and every report names its line.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -O1 -gline-tables-only)
add_link_options(-fsanitize=address,undefined,float-cast-overflow)

enable_testing()
include(cmake/gauges.cmake)
add_subdirectory(typeface EXCLUDE_FROM_ALL)
add_subdirectory(host EXCLUDE_FROM_ALL)
add_subdirectory(tests/fuzz/targets)
