# The layers, stated to the compiler.
#
# Every subsystem folder is a static library, rova_<module>, built from every source in
# its folder, that declares the modules it uses. A module's sources see the headers of
# their own folder and of the modules they declare, and no others: each folder has an
# include root of its own, ${ROVA_INCLUDE_ROOT}/<folder>, holding a single link named
# after the folder, so `#include "vdp/vdp.h"` resolves only where vdp is declared. An
# include of an undeclared module's header fails to compile.
#
#   rova_module(NAME [FOLDER dir] [GLOB pattern...] [EXCLUDE regex...]
#               [USES module...] [LIBS library...])
#
# FOLDER is the folder whose sources and headers the module has (default NAME). GLOB
# picks its sources by patterns relative to the folder (default: every .cpp and .c file,
# subfolders included); EXCLUDE drops the sources whose paths match. USES names modules
# (rova_<module> libraries); LIBS names other libraries (SDL2, libpng, zlib). Both are
# private: what a module uses is not passed on to the modules that use it, except at
# link time.
set(ROVA_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# rova_headers(FOLDER): the INTERFACE target rova_<folder-with-underscores>_headers that
# puts the folder, and only that folder, on a user's include path.
function(rova_headers folder)
  string(REPLACE "/" "_" id ${folder})
  if(TARGET rova_${id}_headers)
    return()
  endif()
  set(root ${ROVA_INCLUDE_ROOT}/${id})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  add_library(rova_${id}_headers INTERFACE)
  target_include_directories(rova_${id}_headers INTERFACE ${root})
endfunction()

function(rova_module name)
  cmake_parse_arguments(M "" "FOLDER" "GLOB;EXCLUDE;USES;LIBS" ${ARGN})
  if(NOT M_FOLDER)
    set(M_FOLDER ${name})
  endif()
  if(NOT M_GLOB)
    set(M_GLOB *.cpp *.c)
  endif()
  set(patterns)
  foreach(g ${M_GLOB})
    list(APPEND patterns ${CMAKE_SOURCE_DIR}/${M_FOLDER}/${g})
  endforeach()
  file(GLOB_RECURSE M_SOURCES CONFIGURE_DEPENDS ${patterns})
  foreach(x ${M_EXCLUDE})
    list(FILTER M_SOURCES EXCLUDE REGEX "${x}")
  endforeach()
  if(NOT M_SOURCES)
    # A library needs a source; a folder still empty gets an empty one.
    set(M_SOURCES ${CMAKE_BINARY_DIR}/gen/empty_${name}.cpp)
    file(WRITE ${M_SOURCES} "// ${name} has no sources yet\n")
  endif()
  rova_headers(${M_FOLDER})
  add_library(rova_${name} STATIC ${M_SOURCES})
  target_compile_options(rova_${name} PRIVATE ${ROVA_NO_EH})
  target_link_libraries(rova_${name} PUBLIC rova_${M_FOLDER}_headers)
  foreach(u ${M_USES})
    target_link_libraries(rova_${name} PRIVATE rova_${u})
  endforeach()
  target_link_libraries(rova_${name} PRIVATE ${M_LIBS})
  set_property(GLOBAL APPEND PROPERTY ROVA_MODULES ${name})
endfunction()
