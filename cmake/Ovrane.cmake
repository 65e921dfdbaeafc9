# Build helpers shared by every module. Modules, tests, benchmarks and fuzz targets are found
# by globbing, so adding a source file or a test folder never needs an edit elsewhere.

# ovrane_module(<target> DEPENDS <libs...> [PRIVATE_DEPENDS <libs...>] [FOLDERS <folders...>] [EXCLUDE <folders...>])
# One static library made of every .cpp/.h below the calling folder, or below the FOLDERS
# given, leaving out the EXCLUDE folders (a module whose folders make two libraries).
function(ovrane_module target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS;RESOURCES;FOLDERS;EXCLUDE" ${ARGN})
  set(patterns "")
  if(ARG_FOLDERS)
    foreach(folder IN LISTS ARG_FOLDERS)
      list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    endforeach()
  else()
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  if(NOT sources)
    # A module without code yet: an interface target keeps its dependents linking.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${target} STATIC ${sources} ${ARG_RESOURCES})
  # Headers are included by their path below the module folder: #include "Store/Object3D.h".
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  # Libraries only this module may include: linked into programs, their headers kept here.
  target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPENDS})
  ovrane_rerun_automoc_on_new_files(${target} "${sources}")
endfunction()

# A file added to a globbed folder must make moc run again: otherwise an incremental build
# keeps the old moc list and fails to link the new class's signals. Removing the autogen
# timestamp when the file list changes makes the next build re-run moc for the target.
function(ovrane_rerun_automoc_on_new_files target sources)
  string(REPLACE ";" "\n" listing "${sources}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.sources)
  set(previous "")
  if(EXISTS ${stamp})
    file(READ ${stamp} previous)
  endif()
  if(NOT previous STREQUAL listing)
    file(WRITE ${stamp} "${listing}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
# The library that a folder under tests/, bench/ or fuzz/ is tested against, from the first
# component of its path (tests/OvraneCore/Store -> OvraneCore).
function(ovrane_library_for_path out relpath)
  string(REGEX MATCH "^[^/]+" top "${relpath}")
  if(top STREQUAL "Platform")
    set(lib OvranePlatform)
  elseif(relpath MATCHES "^OvraneCore/DetailsViews")
    set(lib OvraneCoreViews)
  elseif(top STREQUAL "OvraneCore")
    set(lib OvraneCore)
  elseif(top STREQUAL "Ovrane")
    set(lib OvraneApp)
  elseif(top STREQUAL "OvraneLivret")
    set(lib OvraneLivret)
  elseif(top STREQUAL "OvraneQuickLook")
    set(lib OvraneQuickLookLib)
  else()
    set(lib "")
  endif()
  set(${out} ${lib} PARENT_SCOPE)
endfunction()
