# The pure pixel code, shared by the cross build, the native sanitizer build and the benches.
# Jpeg.cpp needs libjpeg-turbo's headers and library: the cross build's own static one
# (scripts/setup.sh), Debian's natively.
set(ZRV_IMAGING_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Normaliser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Cascade.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FacePatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FaceFinder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EyeRefiner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EyeNet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Quality.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Jpeg.cpp
)

# The eye-contour model (models/iris) and the face mesh (models/facemesh), TF.js graphs, turned
# into the network files the face engine reads (EyeNet.h), at configure time:
# zrv_convert_eye_net(VAR) and zrv_convert_face_mesh(VAR) write them into the current binary
# folder and set VAR to the path and VAR_HASH to its MD5.
get_filename_component(ZRV_MODELS_DIR ${CMAKE_CURRENT_LIST_DIR}/../../../models ABSOLUTE)
get_filename_component(ZRV_EYE_MODEL_CONVERTER ${CMAKE_CURRENT_LIST_DIR}/../../../scripts/convert-eye-model.py ABSOLUTE)
function(zrv_convert_landmark_model var graph file what)
  find_program(ZRV_PYTHON3 python3 REQUIRED)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${file})
  execute_process(COMMAND ${ZRV_PYTHON3} ${ZRV_EYE_MODEL_CONVERTER} ${ZRV_MODELS_DIR}/${graph}.json ${out}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the ${what} did not convert")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${ZRV_MODELS_DIR}/${graph}.json ${ZRV_MODELS_DIR}/${graph}.bin ${ZRV_EYE_MODEL_CONVERTER})
  file(MD5 ${out} hash)
  set(${var} ${out} PARENT_SCOPE)
  set(${var}_HASH ${hash} PARENT_SCOPE)
endfunction()
function(zrv_convert_eye_net var)
  zrv_convert_landmark_model(path iris/iris eye-contour.net "eye-contour model")
  set(${var} ${path} PARENT_SCOPE)
  set(${var}_HASH ${path_HASH} PARENT_SCOPE)
endfunction()
function(zrv_convert_face_mesh var)
  zrv_convert_landmark_model(path facemesh/facemesh face-mesh.net "face mesh")
  set(${var} ${path} PARENT_SCOPE)
  set(${var}_HASH ${path_HASH} PARENT_SCOPE)
endfunction()
