# Cost of the whole plug-in (ZorProcessor: In/Out path, resampler pair, networks,
# saturation, gate, mix, output gain) as a share of one core: bench_plugin.
if(TARGET zr_plugin AND ZR_PLUGIN_HAS_PROCESSOR)
  add_executable(bench_plugin "${CMAKE_CURRENT_LIST_DIR}/plugin_realtime.cpp")
  target_link_libraries(bench_plugin PRIVATE zr_plugin zr_juce benchmark::benchmark benchmark::benchmark_main)
endif()
