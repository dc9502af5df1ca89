# The capture dialog's pictures, drawn by captureart.py into <build>/art. They are written when
# the build is configured, so they exist before any resource script is compiled; a change of
# the script reconfigures the build and redraws them. Every resource script may name them: the
# folder is on the resource compiler's include path (windres also looks there for the files a
# script names), and the stamp header written with them rebuilds the scripts after a redraw.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZRV_ART_DIR ${CMAKE_BINARY_DIR}/art)
set(zrv_art_script ${CMAKE_CURRENT_LIST_DIR}/captureart.py)
execute_process(COMMAND ${Python3_EXECUTABLE} ${zrv_art_script} ${ZRV_ART_DIR}
  RESULT_VARIABLE zrv_art_result)
if(NOT zrv_art_result EQUAL 0)
  message(FATAL_ERROR "captureart.py failed: ${zrv_art_result}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zrv_art_script})
include_directories($<$<COMPILE_LANGUAGE:RC>:${ZRV_ART_DIR}>)
