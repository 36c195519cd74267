# Flags shared by every target.
#
# The engine must give the same bits on every x86-64 CPU from SSE4.1 up, so:
# SSE4.1 is the baseline, floating-point contraction is off (every fused
# multiply-add is written out where it is wanted), and nothing like
# -march=native or -ffast-math is ever used. Tier code (AVX, AVX2, AVX-512)
# gets its instruction set only inside its own files.

add_compile_options(-msse4.1 -ffp-contract=off -fno-fast-math)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wall> $<$<COMPILE_LANGUAGE:CXX>:-Wextra>)

foreach(bad_flag -march=native -ffast-math -Ofast)
  if(CMAKE_CXX_FLAGS MATCHES "${bad_flag}")
    message(FATAL_ERROR "${bad_flag} changes the engine's results and must not be used")
  endif()
endforeach()

# Fuzzing (clang) goes with ASan+UBSan: one build compiles every library once
# with coverage instrumentation (-fsanitize=fuzzer-no-link) and serves both the
# test suites and the libFuzzer programs (see zr_add_fuzz_target).
if(ZR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZR_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  if(ZR_SANITIZE STREQUAL "")
    set(ZR_SANITIZE asan)
  elseif(NOT ZR_SANITIZE STREQUAL "asan")
    message(FATAL_ERROR "ZR_FUZZ goes with ZR_SANITIZE=asan (or empty), not ${ZR_SANITIZE}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ZR_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ZR_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ZR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZR_SANITIZE must be empty, asan or tsan")
endif()

# Instruction-set flags for one CPU tier, for use on tier sources only:
#   zr_tier_flags(avx2 out_var)
function(zr_tier_flags tier out)
  if(tier STREQUAL "avx")
    set(${out} -mavx PARENT_SCOPE)
  elseif(tier STREQUAL "avx2")
    set(${out} -mavx2 -mfma -mf16c PARENT_SCOPE)
  elseif(tier STREQUAL "avx512")
    set(${out} -mavx512f -mavx512dq -mfma -mf16c PARENT_SCOPE)
  else()
    message(FATAL_ERROR "unknown tier ${tier}")
  endif()
endfunction()
