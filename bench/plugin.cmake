# Cost of the whole plug-in (ZorProcessor: In/Out path, resampler pair, networks,
# saturation, gate, mix, output gain) as a share of one core: bench_plugin.
# ZR_BENCH_MAX_TIER=0..5 caps the engine's CPU tier (TierCap.cpp), so one run
# of this machine can compare the portable models with each SIMD tier.
if(TARGET zr_plugin AND ZR_PLUGIN_HAS_PROCESSOR)
  add_executable(bench_plugin "${CMAKE_CURRENT_LIST_DIR}/plugin_realtime.cpp"
                              "${CMAKE_CURRENT_LIST_DIR}/TierCap.cpp")
  target_link_libraries(bench_plugin PRIVATE zr_plugin zr_juce benchmark::benchmark benchmark::benchmark_main)
  target_link_options(bench_plugin PRIVATE "LINKER:--wrap=_ZN14keldane_neural13detectIsaTierEv")
endif()
