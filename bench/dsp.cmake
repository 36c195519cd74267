# Benchmarks of the internal-rate audio path.
if(TARGET zr_dsp AND TARGET zr_engine)
  add_executable(bench_dsp dsp_resampled.cpp)
  target_link_libraries(bench_dsp PRIVATE zr_dsp zr_juce benchmark::benchmark)
endif()
