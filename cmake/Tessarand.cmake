# Helpers shared by every subsystem folder.

# The toolkit's include folders, definitions and flags, which a user-interface library passes on.
function(tess_ui_flags name)
    target_include_directories(${name} SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(${name} PUBLIC ${wxWidgets_DEFINITIONS})
    target_compile_options(${name} PUBLIC ${wxWidgets_CXX_FLAGS})
    # WebKit's JavaScript engine is built without RTTI and releases its shared pointers through
    # the copy of the release routine that the program's own objects define: the vptr check
    # would take its objects for bad ones. User-interface code goes without that one check.
    if(CMAKE_BUILD_TYPE STREQUAL "Test")
        target_compile_options(${name} PUBLIC -fno-sanitize=vptr)
    endif()
endfunction()

# The standard headers nearly every library source parses: most of a library object's parse time.
# Parsed once into a precompiled header that every library with the same flags reuses. Not for
# the clang fuzz build, whose flags and compiler differ.
set(TESS_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint>
    <cstring> <deque> <filesystem> <functional> <limits> <list> <map> <memory> <mutex> <optional>
    <set> <shared_mutex> <sstream> <string> <string_view> <thread> <tuple> <unordered_map>
    <variant> <vector>)
option(TESS_PCH "Precompiled standard headers for the libraries" ON)
if(TESS_PCH AND NOT TESS_FUZZ)
    add_library(tess_pch_lib STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/Donor.cpp)
    target_precompile_headers(tess_pch_lib PRIVATE ${TESS_PCH_HEADERS})
    # The user-interface libraries parse the same few toolkit headers, three fifths of their time.
    add_library(tess_pch_ui STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/Donor.cpp)
    tess_ui_flags(tess_pch_ui)
    target_precompile_headers(tess_pch_ui PRIVATE ${TESS_PCH_HEADERS} <wx/app.h> <wx/bitmap.h>
        <wx/dc.h> <wx/dcbuffer.h> <wx/dcclient.h> <wx/dcmemory.h> <wx/dialog.h> <wx/font.h>
        <wx/frame.h> <wx/image.h> <wx/settings.h> <wx/textctrl.h> <wx/timer.h> <wx/window.h>)
endif()

# tess_library(NAME SOURCES... [DEPS libs...])
# A subsystem library; includes are written from the repository root ("base/text/Format.h").
function(tess_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(TARGET tess_pch_lib)
        target_precompile_headers(${name} REUSE_FROM tess_pch_lib)
    endif()
    if(ARG_DEPS)
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    endif()
endfunction()

# tess_ui_library(NAME SOURCES... [DEPS libs...])
# A user-interface library (<subsystem>_ui) on wxWidgets; not built for fuzzing.
function(tess_ui_library name)
    if(TESS_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    tess_ui_flags(${name})
    if(TARGET tess_pch_ui)
        target_precompile_headers(${name} REUSE_FROM tess_pch_ui)
    endif()
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${wxWidgets_LIBRARIES})
endfunction()

# Programs above base get the ports' recording fakes (base/testing) with them.
function(tess_link_port_fakes name)
    if(TARGET base_testing)
        target_link_libraries(${name} PRIVATE base_testing)
    endif()
endfunction()

# tess_test(NAME SOURCES... DEPS libs... [DISPLAY] [SHARDS n] [EACH_CASE] [ALONE suites...])
# A GoogleTest program, run by CTest as one test (or as n shards of its cases): starting an
# instrumented program and its leak check costs more than most cases, so cases share a process.
# EACH_CASE runs every case in a process of its own, for programs whose cases take seconds and
# leave state in a device behind. ALONE runs the named suites each in a process of their own
# (screen captures that an earlier suite's windows disturb). DISPLAY tests run under Xvfb. One case alone:
# PROGRAM --gtest_filter=Suite.Case. THREAD_LIMITS is for programs whose cases start threads
# until the address space runs out: the sanitizer's own stack for signals would then end the
# process where the program under test refuses the thread.
function(tess_test name)
    if(TESS_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "DISPLAY;EACH_CASE;THREAD_LIMITS;SHIPPED_STYLE" "SHARDS"
                          "SOURCES;DEPS;ALONE" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # A test program's own sources are most of the build: compiled in batches, each batch parses
    # GoogleTest and instantiates its templates once; unoptimised, since the code under test is
    # in the libraries.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A fixture in an anonymous namespace is what the warning is about in headers; in a batch
    # the included sources count as headers.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    if(CMAKE_BUILD_TYPE STREQUAL "Test")
        target_compile_options(${name} PRIVATE -O0)
    endif()
    # Window tests that look as users see them load the style the program ships.
    if(ARG_SHIPPED_STYLE)
        target_compile_definitions(${name} PRIVATE
            TESS_STYLE_DIR="${PROJECT_SOURCE_DIR}/data/VELTO.ART/STY")
    endif()
    # Display tests start a wx application around the tests.
    set(main tess_test_main)
    set(labels unit)
    if(ARG_DISPLAY)
        set(main tess_ui_test_main)
        set(labels display)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${main} GTest::gtest GTest::gmock)
    tess_link_port_fakes(${name})
    set(asan "detect_leaks=1:abort_on_error=0")
    if(ARG_THREAD_LIMITS)
        string(APPEND asan ":use_sigaltstack=0")
    endif()
    # The web engine is opened at its first use and its threads' dynamic TLS then misleads the
    # leak checker's walk of those blocks into a crash; the blocks are not followed.
    if(ARG_DISPLAY)
        string(APPEND asan ":intercept_tls_get_addr=0")
    endif()
    set(env "ASAN_OPTIONS=${asan}" "UBSAN_OPTIONS=print_stacktrace=1")
    if(ARG_EACH_CASE)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                             PROPERTIES LABELS ${labels} ENVIRONMENT "${env}")
        return()
    endif()
    set(rest "")
    foreach(suite ${ARG_ALONE})
        add_test(NAME ${name}_${suite} COMMAND ${name} --gtest_filter=${suite}.*)
        set_tests_properties(${name}_${suite} PROPERTIES LABELS ${labels} ENVIRONMENT "${env}")
        string(APPEND rest ":${suite}.*")
    endforeach()
    if(rest)
        string(SUBSTRING "${rest}" 1 -1 rest)
        set(rest "--gtest_filter=-${rest}")
    endif()
    if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
        add_test(NAME ${name} COMMAND ${name} ${rest})
        set_tests_properties(${name} PROPERTIES LABELS ${labels} ENVIRONMENT "${env}")
        return()
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
        add_test(NAME ${name}_${shard} COMMAND ${name} ${rest})
        set_tests_properties(${name}_${shard} PROPERTIES LABELS ${labels} ENVIRONMENT
            "${env};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
endfunction()

# tess_test_child(TEST CHILD SOURCE DEFINE DEPS libs...)
# A small program CHILD that the test program TEST starts; TEST finds it through the compile
# definition DEFINE (its path).
function(tess_test_child test child source define)
    if(TESS_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(${child} ${source})
    target_link_libraries(${child} PRIVATE ${ARG_DEPS})
    add_dependencies(${test} ${child})
    target_compile_definitions(${test} PRIVATE ${define}="$<TARGET_FILE:${child}>")
endfunction()

# tess_bench(NAME SOURCES... DEPS libs...)
function(tess_bench name)
    if(TESS_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    tess_link_port_fakes(${name})
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/RatioMain.cpp)
    add_dependencies(benchmarks ${name})
endfunction()

# tess_fuzz_target(NAME SOURCES... DEPS libs...)
# With clang (TESS_FUZZ) a libFuzzer program fuzz_NAME; otherwise a replay program that runs
# every input of fuzz/corpus/NAME once, registered as a test.
function(tess_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    if(TESS_FUZZ)
        add_executable(fuzz_${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/LeakSuppressions.cpp)
        target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
        tess_link_port_fakes(fuzz_${name})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer-no-link)
    else()
        # The replay's main and the leak suppressions are compiled once for all the programs.
        if(NOT TARGET tess_fuzz_replay_main)
            add_library(tess_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp
                        ${PROJECT_SOURCE_DIR}/fuzz/LeakSuppressions.cpp)
        endif()
        add_executable(fuzz_${name}_replay ${ARG_SOURCES})
        target_link_libraries(fuzz_${name}_replay PRIVATE ${ARG_DEPS} tess_fuzz_replay_main)
        # The harness only feeds the parsers, which the libraries hold optimised.
        if(CMAKE_BUILD_TYPE STREQUAL "Test")
            target_compile_options(fuzz_${name}_replay PRIVATE -O0)
        endif()
        tess_link_port_fakes(fuzz_${name}_replay)
        add_test(NAME fuzz_replay_${name} COMMAND fuzz_${name}_replay ${corpus})
        set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS unit)
    endif()
endfunction()
