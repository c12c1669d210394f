# cmake -DWRITE=<the demo bundle script's -D inputs, ;-separated> -DSCRIPT=<WriteDemoBundle.cmake>
#       -DOUT=<folder> -P BundleModes.cmake
#
# Writes the demo's movie and container under the tightest umask, as a user who keeps
# their files to themselves builds them: every folder of the container is then 0755 and
# every file 0644 all the same, the movie and its pictures too, so another user can run
# the bundle.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND sh -c "umask 077 && exec \"$0\" \"$@\"" ${CMAKE_COMMAND} ${WRITE} -DOUT=${OUT} -P ${SCRIPT}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the bundle was not written: ${errors}")
endif()
foreach(kind d f)
  if(kind STREQUAL d)
    set(mode 755)
  else()
    set(mode 644)
  endif()
  execute_process(COMMAND find ${OUT}/Demo-container ${OUT}/Demo.swf ${OUT}/frames -type ${kind} ! -perm ${mode}
                  OUTPUT_VARIABLE wrong OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT wrong STREQUAL "")
    message(FATAL_ERROR "not ${mode}:\n${wrong}")
  endif()
endforeach()
if(NOT EXISTS ${OUT}/Demo-container/Demo.app/META-INF/Hesk/application.xml)
  message(FATAL_ERROR "the container has no descriptor")
endif()
