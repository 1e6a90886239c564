# Third-party libraries: the system's on Linux, and on Windows the static ones that ./run cross-builds.

find_package(Threads REQUIRED)
find_package(GTest CONFIG REQUIRED)

set(OPENSSL_USE_STATIC_LIBS ${WIN32})
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)

# Defines the target `name` for a library that is found by one of its headers and its file name.
function(import_library name header library)
  find_path(${library}_INCLUDE_DIR ${header} REQUIRED)
  find_library(${library}_LIBRARY NAMES lib${library}${dependency_suffix} REQUIRED)
  add_library(${name} UNKNOWN IMPORTED)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${${library}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${${library}_INCLUDE_DIR}")
endfunction()

if(WIN32)
  set(dependency_suffix .a)
else()
  set(dependency_suffix .so)
endif()

import_library(Nettle::Nettle nettle/md2.h nettle)
import_library(Zip::Zip zip.h zip)
import_library(Curl::Curl curl/curl.h curl)

if(NOT WIN32)
  import_library(Ldap::Ldap ldap.h ldap)
endif()

if(WIN32)
  import_library(Zlib::Zlib zlib.h z)
  target_link_libraries(Zip::Zip INTERFACE Zlib::Zlib)
  target_link_libraries(Curl::Curl INTERFACE bcrypt ws2_32)
  target_compile_definitions(Curl::Curl INTERFACE CURL_STATICLIB)
endif()
