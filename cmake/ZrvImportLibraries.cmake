# Import libraries of ZrvPelorin.dll for hosts, made from the library's .def (lib/):
#   libZrvPelorin.dll.a  for MinGW (dlltool), the one the demo and the sample link
#   ZrvPelorin.lib       for Microsoft's linker (made and checked with LLVM's lld-link)
#   ZrvPelorin.def       the exports with their stdcall decoration
# The DLL's own link leaves an import library with undecorated symbols only, which the
# header's __stdcall declarations (_Name@N) do not find; hosts link these instead.
find_program(ZRV_DLLTOOL ${ZRV_MINGW_PREFIX}-dlltool REQUIRED)
find_program(ZRV_LLD_LINK lld-link)

set(ZRV_IMPORT_DIR ${CMAKE_BINARY_DIR}/lib CACHE INTERNAL "")
set(dir ${ZRV_IMPORT_DIR})
set(work ${CMAKE_BINARY_DIR}/import-work)
set(def ${PROJECT_SOURCE_DIR}/src/api/ZrvPelorin.def)

add_custom_command(
  OUTPUT ${dir}/ZrvPelorin.def ${dir}/ZrvPelorinUndecorated.def ${work}/ZrvPelorinStubs.c
         ${dir}/ZrvPelorinExports.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dir} ${work}
  COMMAND ${CMAKE_COMMAND} -DDEF=${def} -DOUT=${work} -P ${PROJECT_SOURCE_DIR}/cmake/ZrvImportDefs.cmake
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${work}/ZrvPelorin.def ${work}/ZrvPelorinUndecorated.def
          ${work}/ZrvPelorinExports.inc ${dir}
  DEPENDS ${def} ${PROJECT_SOURCE_DIR}/cmake/ZrvImportDefs.cmake
  COMMENT "Reading the exports of ZrvPelorin.def")

# -k: the symbols keep their @N, the names imported from the DLL do not.
add_custom_command(
  OUTPUT ${dir}/libZrvPelorin.dll.a
  COMMAND ${ZRV_DLLTOOL} -k -d ZrvPelorin.def -D ZrvPelorin.dll -l libZrvPelorin.dll.a
  WORKING_DIRECTORY ${dir}
  DEPENDS ${dir}/ZrvPelorin.def
  COMMENT "MinGW import library libZrvPelorin.dll.a")
set(outputs ${dir}/libZrvPelorin.dll.a)

if(ZRV_LLD_LINK)
  # lld-link links a throw-away DLL of stand-ins from the plain names and writes the import
  # library Microsoft's linker would write for the real one: _Name@N symbols that import the
  # undecorated name.
  add_custom_command(
    OUTPUT ${dir}/ZrvPelorin.lib
    COMMAND ${CMAKE_C_COMPILER} -c -O1 -ffreestanding -fno-asynchronous-unwind-tables
            ${work}/ZrvPelorinStubs.c -o ${work}/ZrvPelorinStubs.obj
    COMMAND ${ZRV_LLD_LINK} /nologo /dll /noentry /nodefaultlib /safeseh:no /machine:x86
            /def:${dir}/ZrvPelorinUndecorated.def /out:${work}/ZrvPelorinStubs.dll
            /implib:${dir}/ZrvPelorin.lib ${work}/ZrvPelorinStubs.obj
    DEPENDS ${dir}/ZrvPelorinUndecorated.def ${work}/ZrvPelorinStubs.c
    COMMENT "Microsoft-style import library ZrvPelorin.lib (lld-link)")
  list(APPEND outputs ${dir}/ZrvPelorin.lib)
endif()

add_custom_target(zrv_import_libraries ALL DEPENDS ${outputs})

# What a host built here links: the public header and the MinGW import library.
add_library(zrv_host_api INTERFACE)
target_include_directories(zrv_host_api INTERFACE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(zrv_host_api INTERFACE ${dir}/libZrvPelorin.dll.a)
add_dependencies(zrv_host_api zrv_import_libraries ZrvPelorin)
