# Builds the listed modules again from scratch, artwork included, into WORK_DIR and compares
# them byte for byte with the tested ones in GAU_DIR: the same source must give the same files.
# cmake -DSOURCE_DIR=... -DGAU_DIR=... -DWORK_DIR=... -DART_GENERATOR=... -DMODULES=A;B [-DLAUNCHER=ccache] -P second_build.cmake
foreach(input SOURCE_DIR GAU_DIR WORK_DIR ART_GENERATOR MODULES)
    if(NOT ${input})
        message(FATAL_ERROR "second_build.cmake needs -D${input}=...")
    endif()
endforeach()

# One line saying what failed, then the command's own output.
function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "second build: ${what} failed (${status})\n${out}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
run("art_generator" ${ART_GENERATOR} ${WORK_DIR}/art)
set(launch "")
if(LAUNCHER)
    set(launch -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
run("configure" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/i686 -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release
    -DART_DIR=${WORK_DIR}/art -DGAUGE_FAULT_FIXTURES=OFF ${launch})
run("build" ${CMAKE_COMMAND} --build ${WORK_DIR}/i686)

set(problems "")
foreach(module IN LISTS MODULES)
    set(tested ${GAU_DIR}/${module}.gau)
    set(again ${WORK_DIR}/i686/${module}.gau)
    if(NOT EXISTS ${tested})
        list(APPEND problems "${tested} has not been built")
        continue()
    endif()
    # cmp -l: one line per differing byte, its 1-based offset first.
    execute_process(COMMAND cmp -l ${tested} ${again} RESULT_VARIABLE status OUTPUT_VARIABLE diff ERROR_VARIABLE err)
    if(status EQUAL 0)
        continue()
    endif()
    string(REGEX MATCHALL "[0-9]+ +[0-7]+ +[0-7]+\n" bytes "${diff}")
    list(LENGTH bytes count)
    string(REGEX MATCH "^ *[0-9]+" first "${diff}")
    string(STRIP "${first}" first)
    list(APPEND problems "${module}.gau differs from a second build of the same source: ${count} bytes, "
                         "the first at byte ${first} ${err}")
endforeach()
if(problems)
    list(JOIN problems "\n" text)
    message(FATAL_ERROR "${text}")
endif()
list(JOIN MODULES ".gau, " shown)
message(STATUS "${shown}.gau: byte-identical to a second clean build")
