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
  ${CMAKE_CURRENT_LIST_DIR}/Quality.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Jpeg.cpp
)
