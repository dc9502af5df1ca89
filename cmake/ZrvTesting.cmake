# GoogleTest, built from Debian's sources with the cross toolchain.
set(ZRV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZRV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main)
  target_compile_options(${t} PRIVATE -w)
endforeach()

# Sources every test executable and the DLL may add to the library (resource scripts of a
# subsystem, for example); read when the DLL target is defined.
define_property(GLOBAL PROPERTY ZRV_DLL_SOURCES
  BRIEF_DOCS "extra sources of ZrvPelorin.dll" FULL_DOCS "extra sources of ZrvPelorin.dll")
function(zrv_dll_sources)
  foreach(s ${ARGN})
    get_filename_component(abs ${s} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY ZRV_DLL_SOURCES ${abs})
  endforeach()
endfunction()

# One test executable is one ctest entry: Wine starts once per executable, not once per case.
#   zrv_add_test(NAME name SOURCES ... [LIBS ...] [UI] [ISOLATED] [FILE_SIZE_LIMIT_KB n])
# UI tests need the X display that scripts/test.sh provides. An ISOLATED test runs from a folder
# of its own (bin/isolated/<name>), so that no SDK or culture library sits beside the
# application; it assembles the folders it needs from bin/ (tests/support/LibraryFolder.h).
# FILE_SIZE_LIMIT_KB runs the test with no file of the process growing beyond that size: writes
# past it come back short, as on a full disk.
function(zrv_add_test)
  cmake_parse_arguments(T "UI;ISOLATED" "NAME;FILE_SIZE_LIMIT_KB" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE zrv_test_support gtest ${T_LIBS})
  set(workdir ${CMAKE_BINARY_DIR}/bin)
  if(T_ISOLATED)
    set(workdir ${CMAKE_BINARY_DIR}/bin/isolated/${T_NAME})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${workdir})
  endif()
  add_test(NAME ${T_NAME}
    COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/run-wine-test.sh $<TARGET_FILE:${T_NAME}> --gtest_color=no)
  set(environment "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
  if(T_FILE_SIZE_LIMIT_KB)
    list(APPEND environment "ZRV_FILE_SIZE_LIMIT_KB=${T_FILE_SIZE_LIMIT_KB}")
  endif()
  # Each run takes one Wine session ("wine" slot) of its own: the trace channel, the simulators'
  # state and the temporary folder are per session, so runs in different sessions may overlap.
  set_tests_properties(${T_NAME} PROPERTIES
    WORKING_DIRECTORY ${workdir}
    TIMEOUT 600
    ENVIRONMENT "${environment}"
    RESOURCE_GROUPS "wine:1")
  if(T_UI)
    set_tests_properties(${T_NAME} PROPERTIES LABELS ui)
  endif()
endfunction()
