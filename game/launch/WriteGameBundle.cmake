# cmake -DSCENE=<scene.json> -DDESCRIPTION=<GameBundle.json> -DSWFWRITE=<swfwrite>
#       -DBUNDLEWRITE=<bundlewrite> -DOUT=<folder> -P WriteGameBundle.cmake
#
# Writes the game's movie OUT/Glimmerhop.swf from its scene, then the container
# OUT/Glimmerhop-container around it (Glimmerhop-container/Glimmerhop.app is the bundle).
# bundlewrite names its folder afresh each time, so it writes into OUT/staging and the
# folder is moved to its fixed name. The movie and the container are readable by all.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ReadableByAll.cmake)

execute_process(COMMAND ${SWFWRITE} ${SCENE} -o ${OUT}/Glimmerhop.swf COMMAND_ERROR_IS_FATAL ANY)

set(GAME_MOVIE ${OUT}/Glimmerhop.swf)
configure_file(${DESCRIPTION} ${OUT}/GameBundle.json @ONLY)
file(REMOVE_RECURSE ${OUT}/staging ${OUT}/Glimmerhop-container)
file(MAKE_DIRECTORY ${OUT}/staging)
execute_process(COMMAND ${BUNDLEWRITE} ${OUT}/GameBundle.json --into ${OUT}/staging
                OUTPUT_VARIABLE written OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${written} ${OUT}/Glimmerhop-container)
file(REMOVE_RECURSE ${OUT}/staging)
readable_by_all(${OUT}/Glimmerhop.swf ${OUT}/Glimmerhop-container)
