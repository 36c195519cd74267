# Test, fuzz and benchmark helpers.
#
#   zr_add_gtest(NAME engine_tests
#                SOURCES a_test.cpp b_test.cpp
#                LIBS zr_engine
#                LABELS engine unit
#                [JUCE] [GUI]            # JUCE: link zr_juce; GUI: run under xvfb-run
#                [WORKING_DIRECTORY dir])
#   Builds a GoogleTest program and registers it with ctest as one test per
#   program (gtest prints each case; ctest labels select subsets: ctest -L engine).
#
#   zr_add_fuzz_target(NAME fuzz_sealed SOURCES fuzz_sealed.cpp LIBS zr_engine
#                      CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/sealed [JUCE])
#   A file defining LLVMFuzzerTestOneInput. In a normal build it becomes a
#   program that replays every file of CORPUS (seeds and former crashes) as a
#   ctest test; with -DZR_FUZZ=ON (clang) it becomes a libFuzzer program that
#   test.sh runs for a short while.

find_package(GTest REQUIRED)
include(GoogleTest)

function(zr_add_gtest)
  cmake_parse_arguments(T "JUCE;GUI" "NAME;WORKING_DIRECTORY" "SOURCES;LIBS;LABELS" ${ARGN})
  if(ZR_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(T_JUCE)
    target_link_libraries(${T_NAME} PRIVATE zr_juce)
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(T_GUI)
    add_test(NAME ${T_NAME} COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${T_NAME}>
             WORKING_DIRECTORY "${T_WORKING_DIRECTORY}")
    list(APPEND T_LABELS gui)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY "${T_WORKING_DIRECTORY}")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 900)
endfunction()

function(zr_add_fuzz_target)
  cmake_parse_arguments(F "JUCE" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(F_JUCE)
    target_link_libraries(${F_NAME} PRIVATE zr_juce)
  endif()
  if(ZR_FUZZ)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY ZR_FUZZ_TARGETS "${F_NAME}|${F_CORPUS}")
  else()
    target_sources(${F_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp")
    add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} "${F_CORPUS}")
    set_tests_properties(${F_NAME}_replay PROPERTIES LABELS "fuzz" TIMEOUT 300)
  endif()
endfunction()

find_package(Threads REQUIRED)
