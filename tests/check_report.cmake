# A headless session writes a report with two scenario definitions (one
# cycling, one stable) and three runs (500 lots, one lot stopped by a key,
# 60 lots); tools/check_report.py then re-derives every figure in it.
# -DKORVELAN=, -DPYTHON=, -DCHECKER=, -DWORK_DIR= come from the test.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(keys " check{Enter}0.050.154{Enter}1{Enter}10{Enter}30{Enter}5{Enter}0{Enter}7{Enter} ")
string(APPEND keys "s500{Enter}kkkkkkkkk")
string(APPEND keys "s50{Enter}{Ahead}qkkkkkkkkk")
string(APPEND keys "d0.100.10{Enter}{Enter}{Enter}{Enter}{Enter}3{Enter} ")
string(APPEND keys "s60{Enter}kkkkkkkkkx")
execute_process(COMMAND "${KORVELAN}" --headless --keys "${keys}"
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status OUTPUT_QUIET
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "korvelan ended with status ${status}: ${errors}")
endif()
execute_process(COMMAND "${PYTHON}" "${CHECKER}" "${WORK_DIR}/check.out"
                RESULT_VARIABLE status OUTPUT_VARIABLE checked)
message("${checked}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the report checker disagrees with the report")
endif()
