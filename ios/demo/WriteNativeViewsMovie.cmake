# cmake -DRECORD=<NativeViewsBlockRecord.cpp> -DSCENE=<NativeViewsScene.json>
#       -DSWFWRITE=<swfwrite> -DOUT=<folder> -P WriteNativeViewsMovie.cmake
#
# Writes OUT/NativeViews.swf from the scene, its script-block stub naming the record the
# block's generated Record.cpp holds; the movie is readable by all.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ReadableByAll.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/BlockRecordIdentifier.cmake)

block_record_identifier(${RECORD} NATIVE_VIEWS_BLOCK_IDENTIFIER)
configure_file(${SCENE} ${OUT}/NativeViewsScene.json @ONLY)
execute_process(COMMAND ${SWFWRITE} ${OUT}/NativeViewsScene.json -o ${OUT}/NativeViews.swf
                COMMAND_ERROR_IS_FATAL ANY)
readable_by_all(${OUT}/NativeViews.swf)
