# The desktop program for Windows: the Qt windows and pages of every folder's ui/, the same
# sources as on Linux with their Win32 halves, over the same core, linked with a static Qt for
# MinGW-w64 installed in QUILLON_WIN_QT. The host tools (moc, rcc, uic) are the build machine's.
list(APPEND CMAKE_FIND_ROOT_PATH "${QUILLON_WIN_QT}")
set(QT_HOST_PATH /usr CACHE PATH "Where the host's Qt tools are")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The host Qt's CMake packages")
set(Qt6HostInfo_DIR "${QT_HOST_PATH_CMAKE_DIR}/Qt6HostInfo" CACHE PATH "The host Qt's tool locations")
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)

set(WIN_GUI_SOURCES)
foreach(dir IN LISTS QUILLON_CORE_DIRS)
  file(GLOB _gui CONFIGURE_DEPENDS ${dir}/ui/*.cpp ${dir}/ui/*.h ${dir}/ui/*.qrc)
  list(APPEND WIN_GUI_SOURCES ${_gui})
endforeach()
list(FILTER WIN_GUI_SOURCES EXCLUDE REGEX ".*(_main|Posix)\\.cpp$")

add_library(quillon_gui STATIC ${WIN_GUI_SOURCES})
set_target_properties(quillon_gui PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
target_link_libraries(quillon_gui PUBLIC quillon_core Qt6::Widgets)

# A window program: no console of its own.
add_executable(quillon WIN32 app/ui/quillon_main.cpp)
quillon_windows_resources(quillon "Quillon printer tool")
target_link_libraries(quillon PRIVATE quillon_gui)
# With a static Qt the plugins are linked in: the Windows platform and its native style.
qt_import_plugins(quillon INCLUDE Qt6::QWindowsIntegrationPlugin Qt6::QWindowsVistaStylePlugin)
