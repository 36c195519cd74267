# ns per sample of every compiled shape on every tier this processor runs,
# beside the runtime-sized model, and the speed-up table: bench_lstm_compiled.
if(TARGET zr_engine)
  add_executable(bench_lstm_compiled ${CMAKE_CURRENT_LIST_DIR}/lstm_compiled.cpp)
  target_link_libraries(bench_lstm_compiled PRIVATE zr_engine benchmark::benchmark)
endif()
