# The libraries the Windows build needs, from what Debian ships: CLI11's headers, GoogleTest's
# sources, zlib for MinGW, and libspng, libdeflate, libjpeg-turbo, giflib and SQLite built from their
# Debian source packages (fetched by `make windows-sources`, found under QUILLON_WIN_SOURCES).
# Nothing is downloaded here.
set(QUILLON_WIN_SOURCES "${CMAKE_SOURCE_DIR}/build-windows-src" CACHE PATH
    "Where the Debian source packages of libspng, libdeflate, libjpeg-turbo, giflib and SQLite are unpacked")

function(quillon_find_source var pattern)
  file(GLOB _dirs LIST_DIRECTORIES true "${QUILLON_WIN_SOURCES}/${pattern}")
  list(FILTER _dirs EXCLUDE REGEX "\\.(dsc|gz|xz|bz2)$")
  if(NOT _dirs)
    message(FATAL_ERROR "No ${pattern} under ${QUILLON_WIN_SOURCES}: run `make windows-sources` first")
  endif()
  list(GET _dirs 0 _dir)
  set(${var} "${_dir}" PARENT_SCOPE)
endfunction()

# CLI11 is header-only, but /usr/include must stay off the MinGW include path: a folder of our
# own holds a link to its headers alone.
set(_host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${_host_headers}")
if(NOT EXISTS "${_host_headers}/CLI")
  file(CREATE_LINK /usr/include/CLI "${_host_headers}/CLI" SYMBOLIC)
endif()
add_library(quillon_cli11 INTERFACE)
target_include_directories(quillon_cli11 SYSTEM INTERFACE "${_host_headers}")

# zlib, for libspng: the static one.
find_library(QUILLON_WIN_ZLIB NAMES libz.a REQUIRED)
find_path(QUILLON_WIN_ZLIB_INCLUDE zlib.h REQUIRED)

quillon_find_source(_spng "libspng-*")
add_library(quillon_spng STATIC "${_spng}/spng/spng.c")
target_compile_definitions(quillon_spng PUBLIC SPNG_STATIC)
target_include_directories(quillon_spng SYSTEM PUBLIC "${_spng}/spng" PRIVATE "${QUILLON_WIN_ZLIB_INCLUDE}")
target_link_libraries(quillon_spng PUBLIC "${QUILLON_WIN_ZLIB}")
target_compile_options(quillon_spng PRIVATE -w)

quillon_find_source(_deflate "libdeflate-*")
file(GLOB _deflate_sources "${_deflate}/lib/*.c" "${_deflate}/lib/*/*.c")
add_library(quillon_deflate STATIC ${_deflate_sources})
target_include_directories(quillon_deflate SYSTEM PUBLIC "${_deflate}")
target_compile_options(quillon_deflate PRIVATE -w)

quillon_find_source(_gif "giflib-*")
add_library(quillon_gif STATIC
  "${_gif}/dgif_lib.c" "${_gif}/egif_lib.c" "${_gif}/gifalloc.c" "${_gif}/gif_err.c" "${_gif}/gif_font.c"
  "${_gif}/gif_hash.c" "${_gif}/openbsd-reallocarray.c")
target_include_directories(quillon_gif SYSTEM PUBLIC "${_gif}")
target_compile_options(quillon_gif PRIVATE -w)

# libjpeg-turbo with its own build, the library alone; without SIMD, which would need nasm.
quillon_find_source(_jpeg "libjpeg-turbo-*")
include(ExternalProject)
set(_jpeg_build "${CMAKE_BINARY_DIR}/libjpeg-turbo")
ExternalProject_Add(quillon_jpeg_build
  SOURCE_DIR "${_jpeg}"
  BINARY_DIR "${_jpeg_build}"
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF
             -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
             -DCMAKE_INSTALL_PREFIX=${_jpeg_build}/unused
             "-DCMAKE_C_FLAGS=-w"
  BUILD_COMMAND ${CMAKE_COMMAND} --build . --target jpeg-static
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${_jpeg_build}/libjpeg.a"
  LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
add_library(quillon_jpeg STATIC IMPORTED GLOBAL)
set_target_properties(quillon_jpeg PROPERTIES IMPORTED_LOCATION "${_jpeg_build}/libjpeg.a")
target_include_directories(quillon_jpeg INTERFACE "${_jpeg}" "${_jpeg_build}")
add_dependencies(quillon_jpeg quillon_jpeg_build)
# The include folders must exist when the build is generated.
file(MAKE_DIRECTORY "${_jpeg_build}")

# SQLite as the one file that `make windows-sources` generated from its tree. Many threads share
# a connection (FULLMUTEX), and nothing loads code from a file at run time.
quillon_find_source(_sqlite "sqlite3-amalgamation")
add_library(quillon_sqlite STATIC "${_sqlite}/sqlite3.c")
target_compile_definitions(quillon_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
                                                  SQLITE_DEFAULT_MEMSTATUS=0)
target_include_directories(quillon_sqlite SYSTEM PUBLIC "${_sqlite}")
target_compile_options(quillon_sqlite PRIVATE -w)

# GoogleTest from its sources in the googletest package.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
