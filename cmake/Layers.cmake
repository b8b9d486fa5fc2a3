# The folder list of cmake/layers.txt: QUILLON_LAYERS (top-level folders, lowest first) and
# QUILLON_CORE_DIRS (every folder whose plain code goes into the core library).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/layers.txt _layer_lines REGEX "^[ ]*[a-z]")
set(QUILLON_LAYERS)
set(QUILLON_CORE_DIRS)
foreach(_line IN LISTS _layer_lines)
  string(STRIP "${_line}" _dir)
  if(NOT _dir MATCHES "/")
    list(APPEND QUILLON_LAYERS ${_dir})
  endif()
  # The virtual printer and the CLI are programs with targets of their own.
  if(NOT _dir MATCHES "^(sim|cli)$")
    list(APPEND QUILLON_CORE_DIRS ${_dir})
  endif()
endforeach()
