# Runs the main command with a touch script that sends the application to the
# background, brings it back and terminates it: the run ends with the application's exit
# code (0), and the document class traces the life cycle in the order it heard it (in the
# run's trace file).
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/touches.txt "0.50 began 1 256 192\n0.60 ended 1 300 200\n1.00 background\n1.50 active\n2.00 terminate\n")
execute_process(COMMAND ${GLIMMERHOP} --touches ${OUT}/touches.txt --out ${OUT}/frames RESULT_VARIABLE status
                OUTPUT_VARIABLE printed ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "glimmerhop ended with ${status}: ${printed}${errors}")
endif()
file(READ ${OUT}/frames/trace.txt traced)
string(REGEX MATCHALL "demo [^\n]*" heard "${traced}")
set(expected "demo touchPoint (512, 384)" "demo invoke" "demo activate" "demo deactivate" "demo throttle throttle"
             "demo suspend" "demo throttle pause" "demo throttle resume" "demo activate" "demo invoke"
             "demo exiting")
if(NOT heard STREQUAL expected)
  message(FATAL_ERROR "the document class heard:\n${heard}\nexpected:\n${expected}")
endif()
