# glimmerhop_even_batches(<directory>)
#
# Evens out the batches of every batched target defined in <directory> and below,
# once all their sources are known (the top directory calls it last). CMake fills
# batches of the target's size in order, so a target's last batch holds what is left:
# three of a test executable's 67 sources, or two of the player engine's. A small last
# batch still loads the precompiled header and parses the headers it leaves out, and a
# full batch started late keeps one core busy alone at the end of a two-core build.
# Here a leftover of up to a quarter of the size joins the other batches, and the
# sources are spread evenly over the batches that remain: 67 sources at 32 become two
# batches of 34 and 33, 104 at 24 five of 21.
function(glimmerhop_even_batches directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
    get_target_property(mode ${target} UNITY_BUILD_MODE)
    if(NOT unity OR NOT size OR size LESS 2 OR mode STREQUAL "GROUP")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    # What CMake batches: C++ sources without options or a skip of their own.
    set(count 0)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      set(alone FALSE)
      foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                       INCLUDE_DIRECTORIES)
        get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
      if(NOT alone)
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(count LESS_EQUAL size)
      continue()
    endif()
    math(EXPR batches "(${count} - ${size} / 4 + ${size} - 1) / ${size}")
    if(batches LESS 1)
      set(batches 1)
    endif()
    math(EXPR even "(${count} + ${batches} - 1) / ${batches}")
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${even})
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    glimmerhop_even_batches(${subdirectory})
  endforeach()
endfunction()
