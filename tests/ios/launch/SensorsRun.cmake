# Runs the main command with the demo's sensor session (ios/demo/Sensors.touches): the
# run ends with the application's exit code (0), and the document class traces the
# accelerometer's samples and the controller's arrival, button changes and departure in
# the order the session gave them (in the run's trace file). The demo's stage stands
# rotated right, as the application launches: the samples' x and y come turned to it.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${GLIMMERHOP} --touches ${TOUCHES} --frames 240 --out ${OUT} RESULT_VARIABLE status
                OUTPUT_VARIABLE printed ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "glimmerhop ended with ${status}: ${printed}${errors}")
endif()
file(READ ${OUT}/trace.txt traced)
string(REGEX MATCHALL "demo (accelerometer|deviceAdded|change|deviceRemoved)[^\n]*" heard "${traced}")
set(expected "demo accelerometer 0 0 1" "demo accelerometer -0.5 -0.25 0.75" "demo deviceAdded Glimmer Pad"
             "demo change Button A 1" "demo change Button A 0" "demo change Right Trigger 0.5" "demo deviceRemoved"
             "demo accelerometer 0.25 0.5 1")
if(NOT heard STREQUAL expected)
  message(FATAL_ERROR "the document class heard:\n${heard}\nexpected:\n${expected}")
endif()
