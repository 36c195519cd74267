# Test, fuzz and benchmark helpers. How to add a test program, a GUI test or a
# fuzz target: see the top of tests/CMakeLists.txt.
#
#   zr_add_gtest(NAME engine_tests
#                SOURCES a_test.cpp b_test.cpp
#                LIBS zr_engine
#                LABELS engine unit
#                [JUCE]                 # link zr_juce
#                [JUCE_GUI_ENVIRONMENT] # with JUCE: its GUI side up for the whole program
#                                       # (tests/support/JuceGuiEnvironment.cpp)
#                [GUI]                  # run on the shared Xvfb's display (label gui)
#                [SERIAL]               # run each case with no other test beside it
#                [COUNTS_ALLOCATIONS]   # tests/support/AllocationCounter.cpp
#                [WORKING_DIRECTORY dir])
#   Builds a GoogleTest program and registers each of its cases with ctest as
#   <NAME>.<Suite>.<Case> (listed when ctest runs, so emulated and sanitizer
#   builds list them the way they run them). ctest labels select subsets:
#   ctest -L engine.
#
#   zr_add_gtest_runs(<program> PREFIX <prefix> LABELS ... [ENVIRONMENT VAR=value ...])
#   Registers the cases of an existing test program once more, under another
#   prefix and environment (the engine's QEMU runs, for one).
#
#   zr_copy_asset_pack_here(<target>)
#   A target that copies the shipped asset pack beside this folder's test
#   programs (the panel finds it beside its program); add it as their dependency.
#
#   zr_add_fuzz_target(NAME fuzz_sealed SOURCES fuzz_sealed.cpp LIBS zr_engine
#                      CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/sealed [JUCE])
#   A file defining LLVMFuzzerTestOneInput. Every build runs it over each file of
#   CORPUS (seeds and former crashes) as the ctest test <NAME>_replay; with
#   -DZR_FUZZ=ON (clang) it is a libFuzzer program that test.sh also fuzzes.

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
include(GoogleTest)

set(ZR_TEST_RUNNER "${PROJECT_SOURCE_DIR}/tests/run_test.sh")

# Properties whose values are lists (labels, environment) are set by a script
# ctest reads after the cases are listed: gtest_discover_tests would split them.
function(zr_add_gtest_runs target)
  cmake_parse_arguments(R "" "PREFIX;WORKING_DIRECTORY" "LABELS;ENVIRONMENT;PROPERTIES" ${ARGN})
  if(NOT R_WORKING_DIRECTORY)
    set(R_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  string(MAKE_C_IDENTIFIER "zr_cases_${R_PREFIX}" list_var)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${ZR_TEST_RUNNER}")
  gtest_discover_tests(${target}
      TEST_PREFIX "${R_PREFIX}."
      TEST_LIST ${list_var}
      WORKING_DIRECTORY "${R_WORKING_DIRECTORY}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 300)

  set(props "LABELS [==[${R_LABELS}]==] TIMEOUT 900")
  if(R_ENVIRONMENT)
    string(APPEND props " ENVIRONMENT [==[${R_ENVIRONMENT}]==]")
  endif()
  foreach(p IN LISTS R_PROPERTIES)
    string(APPEND props " [==[${p}]==]")
  endforeach()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${list_var}_properties.cmake")
  file(WRITE "${script}"
       "if(${list_var})\n  set_tests_properties(\${${list_var}} PROPERTIES ${props})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# The shared Xvfb: started before the first GUI test and stopped after the last.
function(zr_register_xvfb_fixture)
  get_property(done GLOBAL PROPERTY ZR_XVFB_FIXTURE)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY ZR_XVFB_FIXTURE ON)
  add_test(NAME xvfb_start COMMAND "${PROJECT_SOURCE_DIR}/tests/xvfb.sh" start "${CMAKE_BINARY_DIR}/xvfb")
  add_test(NAME xvfb_stop COMMAND "${PROJECT_SOURCE_DIR}/tests/xvfb.sh" stop "${CMAKE_BINARY_DIR}/xvfb")
  set_tests_properties(xvfb_start PROPERTIES FIXTURES_SETUP zr_xvfb LABELS gui TIMEOUT 120)
  set_tests_properties(xvfb_stop PROPERTIES FIXTURES_CLEANUP zr_xvfb LABELS gui TIMEOUT 60)
endfunction()

function(zr_add_gtest)
  cmake_parse_arguments(T "JUCE;JUCE_GUI_ENVIRONMENT;GUI;SERIAL;COUNTS_ALLOCATIONS" "NAME;WORKING_DIRECTORY" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ZR_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
  if(T_JUCE)
    target_link_libraries(${T_NAME} PRIVATE zr_juce)
  endif()
  if(T_JUCE_GUI_ENVIRONMENT)
    target_sources(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/JuceGuiEnvironment.cpp")
  endif()
  if(T_COUNTS_ALLOCATIONS)
    target_sources(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/AllocationCounter.cpp")
  endif()

  set(env "")
  set(props "")
  if(T_GUI)
    zr_register_xvfb_fixture()
    list(APPEND T_LABELS gui)
    list(APPEND env "ZR_TEST_XVFB=${CMAKE_BINARY_DIR}/xvfb")
    list(APPEND props FIXTURES_REQUIRED zr_xvfb)
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  set(wd "")
  if(T_WORKING_DIRECTORY)
    set(wd WORKING_DIRECTORY "${T_WORKING_DIRECTORY}")
  endif()
  zr_add_gtest_runs(${T_NAME} PREFIX ${T_NAME} LABELS ${T_LABELS} ENVIRONMENT ${env} PROPERTIES ${props} ${wd})
endfunction()

function(zr_copy_asset_pack_here target)
  set(pak "${CMAKE_CURRENT_BINARY_DIR}/assets.pak")
  add_custom_command(OUTPUT "${pak}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${ZR_ASSETS_PAK}" "${pak}"
    DEPENDS zr_assets_pak "${ZR_ASSETS_PAK}"
    VERBATIM)
  add_custom_target(${target} DEPENDS "${pak}")
endfunction()

function(zr_add_fuzz_target)
  cmake_parse_arguments(F "JUCE" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(F_JUCE)
    target_link_libraries(${F_NAME} PRIVATE zr_juce)
  endif()
  if(ZR_FUZZ)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY ZR_FUZZ_TARGETS "${F_NAME}|${F_CORPUS}")
    # libFuzzer runs every corpus file once (and an empty input) and stops; one
    # allocation above 2 GB counts as a crash, as in test.sh's fuzzing run.
    add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} -runs=0 -malloc_limit_mb=2048 "${F_CORPUS}")
  else()
    target_sources(${F_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp")
    add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} "${F_CORPUS}")
  endif()
  set_tests_properties(${F_NAME}_replay PROPERTIES LABELS "fuzz" TIMEOUT 300)
endfunction()
