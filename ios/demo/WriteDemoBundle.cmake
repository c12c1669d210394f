# cmake -DRECORD=<DemoBlockRecord.cpp> -DSCENE=<DemoScene.json> -DDESCRIPTION=<DemoBundle.json>
#       -DSWFWRITE=<swfwrite> -DBUNDLEWRITE=<bundlewrite> -DRUNTIME_UI_TEXT=<ContentUIText.xml>
#       -DOUT=<folder> -P WriteDemoBundle.cmake
#
# Writes OUT/Demo.swf and its frames' pictures OUT/frames/frame-N.svg from the scene, its
# script-block stub naming the record the block's generated Record.cpp holds, then the
# container OUT/Demo-container around it (Demo-container/Demo.app is the bundle), with the
# runtime's UI texts among its runtime resources.
# bundlewrite names its folder afresh each time, so it writes into OUT/staging and the
# folder is moved to its fixed name. The movie, its pictures and the container are
# readable by all.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ReadableByAll.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/BlockRecordIdentifier.cmake)

block_record_identifier(${RECORD} DEMO_BLOCK_IDENTIFIER)

configure_file(${SCENE} ${OUT}/DemoScene.json @ONLY)
file(REMOVE_RECURSE ${OUT}/frames)
file(MAKE_DIRECTORY ${OUT}/frames)
execute_process(COMMAND ${SWFWRITE} ${OUT}/DemoScene.json -o ${OUT}/Demo.swf --svg ${OUT}/frames
                COMMAND_ERROR_IS_FATAL ANY)

set(DEMO_MOVIE ${OUT}/Demo.swf)
configure_file(${DESCRIPTION} ${OUT}/DemoBundle.json @ONLY)
file(REMOVE_RECURSE ${OUT}/staging ${OUT}/Demo-container)
file(MAKE_DIRECTORY ${OUT}/staging)
execute_process(COMMAND ${BUNDLEWRITE} ${OUT}/DemoBundle.json --into ${OUT}/staging
                OUTPUT_VARIABLE written OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${written} ${OUT}/Demo-container)
file(REMOVE_RECURSE ${OUT}/staging)
readable_by_all(${OUT}/Demo.swf ${OUT}/frames ${OUT}/Demo-container)
