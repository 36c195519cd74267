# Engine benchmarks: cost per sample of the runtime-sized model.
if(TARGET zr_engine)
  add_executable(engine_bench "${CMAKE_CURRENT_LIST_DIR}/engine_dynamic.cpp")
  target_link_libraries(engine_bench PRIVATE zr_engine benchmark::benchmark)
endif()
