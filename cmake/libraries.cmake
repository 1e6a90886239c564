# The two kinds of library in the tree: layers, which are static, and the shipped libraries made of them.

# Builds everything that ships.
add_custom_target(libraries)

# add_layer(<name> SOURCES <file>... [USES <target>...])
function(add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${arg_USES})
endfunction()

# add_shipped_library(<name> SOURCES <file>... USES <target>...)
#
# <name>.def in the current folder lists the exports for both systems, and include/ holds the public header.
# What links the library sees that header and nothing else of it.
function(add_shipped_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
  set(def_file "${CMAKE_CURRENT_SOURCE_DIR}/${name}.def")
  add_library(${name} SHARED ${arg_SOURCES})
  target_include_directories(${name} PUBLIC include)
  target_link_libraries(${name} PRIVATE ${arg_USES})
  if(WIN32)
    export_on_windows(${name} "${def_file}")
  else()
    export_on_linux(${name} "${def_file}")
  endif()
  add_dependencies(libraries ${name})
  install(TARGETS ${name} DESTINATION .)
  install(DIRECTORY include DESTINATION .)
endfunction()

# The shipped library links OpenSSL in, on Windows, where it is static; the library then starts it and ends it
# itself, so that it can be unloaded.
function(link_openssl_inside name)
  if(WIN32)
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/platform/win32/openssl_lifetime.cpp")
    target_link_libraries(${name} PRIVATE OpenSSL::Crypto)
  endif()
endfunction()

function(export_on_windows name def_file)
  target_sources(${name} PRIVATE "${def_file}" "${PROJECT_SOURCE_DIR}/platform/win32/thread_library_lifetime.cpp")
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_options(${name} PRIVATE LINKER:--kill-at)
  # The linker's own import library would ask for the decorated names, which --kill-at has just removed.
  add_custom_command(TARGET ${name} POST_BUILD VERBATIM
    COMMAND "${CMAKE_DLLTOOL}" --kill-at --input-def "${def_file}" --output-lib "$<TARGET_LINKER_FILE:${name}>")
endfunction()

function(export_on_linux name def_file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def_file}")
  file(STRINGS "${def_file}" exports REGEX "^ +[A-Za-z_0-9]+@")
  list(TRANSFORM exports REPLACE "@.*" "")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}.map")
  file(CONFIGURE OUTPUT "${script}" CONTENT "{ global: @exports@; local: *; };\n" @ONLY)
  target_link_options(${name} PRIVATE "LINKER:--version-script=${script}")
  set_target_properties(${name} PROPERTIES LINK_DEPENDS "${script}" INSTALL_RPATH "$ORIGIN")
endfunction()
