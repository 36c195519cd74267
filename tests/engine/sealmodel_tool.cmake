# Runs zr_sealmodel on a JSON network, checks its refusals, then lets the
# engine tests open the result.  -DTOOL= -DTESTS= -DSOURCE= -DWORK=
file(MAKE_DIRECTORY "${WORK}")
set(out "${WORK}/tool_test_model.bin")
file(REMOVE "${out}" "${WORK}/refused.bin" "${WORK}/out_of_range.bin")
execute_process(COMMAND "${TOOL}" --name tool_test_model "${SOURCE}" "${out}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zr_sealmodel failed on a valid network (${rc})")
endif()

file(WRITE "${WORK}/not_a_model.json" "{\"architecture\":\"GRU\"}")
execute_process(COMMAND "${TOOL}" "${WORK}/not_a_model.json" "${WORK}/refused.bin" RESULT_VARIABLE rc
                ERROR_QUIET OUTPUT_QUIET)
if(NOT rc EQUAL 2 OR EXISTS "${WORK}/refused.bin")
  message(FATAL_ERROR "zr_sealmodel accepted a document that is no network (${rc})")
endif()

# A (1, 1, 1) network of 16 weights, one of them beyond float range: refused, naming the weight.
file(WRITE "${WORK}/out_of_range.json"
     "{\"architecture\":\"LSTM\",\"config\":{\"input_size\":1,\"hidden_size\":1,\"num_layers\":1},"
     "\"weights\":[0,0,0,-0.8E87,0,0,0,0,0,0,0,0,0,0,0,0]}")
execute_process(COMMAND "${TOOL}" "${WORK}/out_of_range.json" "${WORK}/out_of_range.bin" RESULT_VARIABLE rc
                ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 2 OR EXISTS "${WORK}/out_of_range.bin" OR NOT err MATCHES "weights\\[3\\]")
  message(FATAL_ERROR "zr_sealmodel did not refuse a weight beyond float range by name (${rc}: ${err})")
endif()

execute_process(COMMAND "${TOOL}" --cpp "not-an-identifier" "${SOURCE}" "${WORK}/x.cpp" RESULT_VARIABLE rc
                ERROR_QUIET OUTPUT_QUIET)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "zr_sealmodel accepted a bad symbol name (${rc})")
endif()
execute_process(COMMAND "${TOOL}" --cpp tool_test_model "${SOURCE}" "${WORK}/tool_test_model.cpp" RESULT_VARIABLE rc)
file(READ "${WORK}/tool_test_model.cpp" cpp)
if(NOT rc EQUAL 0 OR NOT cpp MATCHES "const int tool_test_modelSize = ")
  message(FATAL_ERROR "zr_sealmodel --cpp did not write the source")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "ZR_SEALED_FILE=${out}" "ZR_SEALED_SOURCE=${SOURCE}"
                        "${TESTS}" --gtest_filter=SealModelTool.*
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sealed output does not open into its source network")
endif()
