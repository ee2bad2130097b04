# The layering check on a small tree (fixtures/tree): as it stands every include and link in
# it is allowed and the check must pass; each case below adds one line against the layers to
# one file, and the check must then fail naming that file and why.
# Run as: cmake -DCHECK=<check_layers.cmake> -DFIXTURE=<tree> -DWORK_DIR=<scratch> -P check_fixture_faults.cmake
cmake_minimum_required(VERSION 3.25)

#   file                        | line added                                        | the fault reported
set(cases
    "host/base/low.h            | #include \"host/gauge/high.h\"                   | host/base/low.h: includes host/gauge/high.h: host/base/ stands below host/gauge/"
    "host/limits.h              | #include \"host/base/low.h\"                     | host/limits.h: includes host/base/low.h: host/ itself stands below"
    "host/extra/more.h          | #pragma once                                     | host/extra/more.h: folder host/extra/ has no layer"
    "host/gauge/high.h          | #include \"host/extra/more.h\"                   | host/gauge/high.h: includes host/extra/more.h: host/extra/ has no layer"
    "host/gauge/high.h          | #include \"../base/low.h\"                       | host/gauge/high.h: includes ../base/low.h: a relative path"
    "host/gauge/high.h          | #include \"art/draw.h\"                          | host/gauge/high.h: includes art/draw.h: files under host/ may use only"
    "host/gauge/high.h          | #include \"alpha/state.h\"                       | host/gauge/high.h: includes alpha/state.h: files under host/ may use only"
    "frame/records.h            | #include \"alpha/state.h\"                       | frame/records.h: includes alpha/state.h: files under frame/ may use only"
    "frame/records.h            | #include \"host/base/low.h\"                     | frame/records.h: includes host/base/low.h: files under frame/ may use only"
    "alpha/state.h              | #include \"host/base/low.h\"                     | alpha/state.h: includes host/base/low.h: files under alpha/ may use only"
    "beta/state.h               | #include \"alpha/bitmap_ids.h\"                  | beta/state.h: includes alpha/bitmap_ids.h: files under beta/ may use only"
    "alpha/state.h              | #include \"art/draw.h\"                          | alpha/state.h: includes art/draw.h: files under alpha/ may use only"
    "art/draw.cpp               | #include \"host/base/low.h\"                     | art/draw.cpp: includes host/base/low.h: files under art/ may use only"
    "art/draw.h                 | #include \"alpha/state.h\"                       | art/draw.h: includes alpha/state.h: files under art/ may use only"
    "typeface/face.h            | #include \"art/draw.h\"                          | typeface/face.h: includes art/draw.h: files under typeface/ may use only"
    "host/gauge/high.h          | #include \"alpha/alpha_names.h\"               | host/gauge/high.h: includes alpha/alpha_names.h: files under host/ may use only"
    "host/gauge/high.h          | #include \"tests/helper.h\"                     | host/gauge/high.h: includes tests/helper.h: files under host/ may use only"
    "alpha/artwork.cpp          | #include \"host/base/low.h\"                   | alpha/artwork.cpp: includes host/base/low.h: files under alpha/artwork.cpp. may use only"
    "alpha/artwork.cpp          | #include \"beta/bitmap_ids.h\"                 | alpha/artwork.cpp: includes beta/bitmap_ids.h: files under alpha/artwork.cpp. may use only"
    "gamma/state.h              | #include \"alpha/state.h\"                     | gamma/state.h: includes alpha/state.h: files under gamma/ may use only"
    "delta/state.h              | #include \"host/base/low.h\"                   | delta/state.h: includes host/base/low.h: files under delta/ may use only"
    "host/base/CMakeLists.txt   | target_link_libraries(fake_base PUBLIC fake_gauge) | host/base/CMakeLists.txt: fake_base links fake_gauge \\(host/gauge/\\): host/base/ stands below host/gauge/"
    "art/CMakeLists.txt         | target_link_libraries(fake_art PRIVATE fake_gauge) | art/CMakeLists.txt: fake_art links fake_gauge \\(host/gauge/\\): files under art/ may use only"
    "typeface/CMakeLists.txt    | target_link_libraries(fake_typeface PUBLIC fake_art) | typeface/CMakeLists.txt: fake_typeface links fake_art \\(art/\\): files under typeface/ may use only")

function(run_check tree result_var output_var)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${result_var} "${result}" PARENT_SCOPE)
    set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures 0)
run_check(${FIXTURE} result output)
if(NOT result EQUAL 0)
    message(SEND_ERROR "the fixture tree as it stands fails the check:\n${output}")
    math(EXPR failures "${failures} + 1")
endif()

set(index 0)
foreach(row IN LISTS cases)
    math(EXPR index "${index} + 1")
    string(REGEX MATCH "^([^|]+)\\|([^|]+)\\|(.+)$" _ "${row}")
    string(STRIP "${CMAKE_MATCH_1}" file)
    string(STRIP "${CMAKE_MATCH_2}" line)
    string(STRIP "${CMAKE_MATCH_3}" expected)
    set(tree ${WORK_DIR}/case${index})
    file(REMOVE_RECURSE ${tree})
    file(COPY ${FIXTURE}/ DESTINATION ${tree})
    file(APPEND ${tree}/${file} "${line}\n")
    run_check(${tree} result output)
    string(REGEX MATCH "([0-9]+) include\\(s\\) or link\\(s\\)" _ "${output}")
    set(count "${CMAKE_MATCH_1}")
    if(result EQUAL 0)
        message(SEND_ERROR "${file} + ${line}: the check passed")
        math(EXPR failures "${failures} + 1")
    elseif(NOT output MATCHES "${expected}")
        message(SEND_ERROR "${file} + ${line}: the check did not say \"${expected}\":\n${output}")
        math(EXPR failures "${failures} + 1")
    elseif(NOT count EQUAL 1)
        message(SEND_ERROR "${file} + ${line}: one fault added, the check counted ${count}:\n${output}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} of ${index} fixture cases and the clean tree went wrong")
endif()
message(STATUS "the clean tree passes and each of ${index} faults fails the check, named")
