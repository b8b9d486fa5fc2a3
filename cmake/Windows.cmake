# The Windows build (MinGW-w64, see cmake/mingw-w64-x86_64.cmake): the core with its Win32
# backends, quillon-cli, the desktop program and the core's tests, each .exe linked statically
# so that it runs on a plain Windows.
enable_language(C)
set(CMAKE_C_STANDARD 11)
# windows.h: no min/max macros, none of the old Winsock; Windows 7 and later.
# _POSIX_THREAD_SAFE_FUNCTIONS: localtime_r, as on Linux. __USE_MINGW_ANSI_STDIO: the printf
# family of C99 (%zu, %lld), not Microsoft's.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601 _POSIX_THREAD_SAFE_FUNCTIONS
                        __USE_MINGW_ANSI_STDIO=1)
add_link_options(-static)
# GCC 12 warns of overlapping copies inside std::string's operator+ at -O2 where none can be
# (GCC bug 105329, fixed in 13); only the MinGW build inlines its way into it.
add_compile_options(-Wno-restrict)
find_package(Threads REQUIRED)

include(${CMAKE_CURRENT_LIST_DIR}/WindowsLibraries.cmake)

# The same folders as the Linux core.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
set(WIN_CORE_SOURCES)
foreach(dir IN LISTS QUILLON_CORE_DIRS)
  file(GLOB _core CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(APPEND WIN_CORE_SOURCES ${_core})
endforeach()
# The POSIX halves of platform pairs (the termios serial port, udev, hidapi, the BlueZ loader,
# the PostgreSQL ledger over libpq) end in Posix; each has a Win32 counterpart beside it.
list(FILTER WIN_CORE_SOURCES EXCLUDE REGEX ".*Posix\\.cpp$")

add_library(quillon_core STATIC ${WIN_CORE_SOURCES})
target_include_directories(quillon_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quillon_core PUBLIC Threads::Threads ws2_32 setupapi hid bthprops)
target_link_libraries(quillon_core PRIVATE quillon_spng quillon_deflate quillon_jpeg quillon_gif quillon_sqlite)

# A program's icon, version information and manifest, from packaging/windows.
enable_language(RC)
set(QUILLON_WIN_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
string(REPLACE "." "," QUILLON_WIN_VERSION_COMMAS "${QUILLON_WIN_VERSION}")
set(QUILLON_WIN_ICON "${CMAKE_SOURCE_DIR}/packaging/windows/quillon.ico")
function(quillon_windows_resources target description)
  set(QUILLON_WIN_PROGRAM ${target})
  set(QUILLON_WIN_DESCRIPTION "${description}")
  set(QUILLON_WIN_MANIFEST "${CMAKE_BINARY_DIR}/${target}.manifest")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest.in "${QUILLON_WIN_MANIFEST}" @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in "${CMAKE_BINARY_DIR}/${target}.rc" @ONLY)
  set_source_files_properties("${CMAKE_BINARY_DIR}/${target}.rc" PROPERTIES
    OBJECT_DEPENDS "${QUILLON_WIN_ICON};${QUILLON_WIN_MANIFEST}")
  target_sources(${target} PRIVATE "${CMAKE_BINARY_DIR}/${target}.rc")
endfunction()

file(GLOB WIN_CLI_SOURCES CONFIGURE_DEPENDS cli/*.cpp)
list(FILTER WIN_CLI_SOURCES EXCLUDE REGEX ".*(Posix|Qt)\\.cpp$")
add_executable(quillon-cli ${WIN_CLI_SOURCES})
quillon_windows_resources(quillon-cli "Quillon printer tool (command line)")
# shell32: the wide command line split into arguments.
target_link_libraries(quillon-cli PRIVATE quillon_core quillon_cli11 shell32)
target_compile_definitions(quillon-cli PRIVATE QUILLON_HAVE_LEDGER=1 QUILLON_VERSION="${PROJECT_VERSION}")

# The desktop program, from the same Qt sources as on Linux, when a Qt for Windows is given
# (`make windows-qt` builds one from Debian's qt6-base source).
set(QUILLON_WIN_QT "" CACHE PATH "Where a static Qt 6 for MinGW-w64 is installed; empty: no desktop program")
if(QUILLON_WIN_QT)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDesktop.cmake)
endif()

enable_testing()
add_subdirectory(tests/windows)
