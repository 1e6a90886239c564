# Compiler and linker settings of the whole tree.

set(YARNWICK_SANITIZERS "" CACHE STRING "What to pass to -fsanitize=, if anything")
set(YARNWICK_UPLOAD_HOST localhost CACHE STRING "The host in the control's default upload URL")
set(YARNWICK_DIRECTORY_HOST localhost CACHE STRING "The host of the default directory server of certificates")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Programs and libraries share one folder, since that is where Windows looks for a program's libraries.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")

add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror)
# GCC 12 sees an overlap in every `"literal" + std::string` that it inlines (its bug 105651).
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
add_compile_options(-ffunction-sections "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
add_link_options(LINKER:--gc-sections)

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
  # Only system libraries are imported; ASLR and DEP are on; equal sources give equal files.
  add_link_options(-static LINKER:--dynamicbase,--nxcompat,--no-insert-timestamp)
endif()

if(YARNWICK_SANITIZERS)
  add_compile_options(-fsanitize=${YARNWICK_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${YARNWICK_SANITIZERS})
endif()
