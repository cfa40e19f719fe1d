# Fails when a source file includes a header of a layer above its own, or of a room it must not
# know. The layers, top down: driver/ and ui/, then update/, then run/, then modules/, image/ and
# platform/. No product file includes tools/ or tests/ (the shipped program links neither), and
# platform/ knows nothing of the system above it.
# Run as: cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
set(never "tools/;tests/")
set(forbidden_driver "${never}")
set(forbidden_ui "driver/;${never}")
set(forbidden_update "driver/;ui/;${never}")
set(forbidden_run "driver/;ui/;update/;${never}")
set(forbidden_modules "driver/;ui/;update/;run/;${never}")
set(forbidden_image "driver/;ui/;update/;run/;${never}")
set(forbidden_platform "driver/;ui/;update/;run/;modules/;image/;${never}")

# The rooms of platform/ and what each may include of platform/, as a regular expression over
# the included path; a file belongs to the deepest room that holds it. The Machine interface and
# the file door are below every other room. The executor knows the interface only, the
# DPMI-like services the executor. The simulated PC's parts know only each other: its core
# (bus, clock, PCI, CMOS) neither the flash parts nor the boards, the flash parts no board. The
# simulated machine stands on all of those, the real PC on the executor and the board table.
# The root picks the machine a run opens and is above every room: no room includes it. The run's
# settings are a record every room may read, and the text helpers (hex numbers, upper-casing)
# helpers every room may use; neither knows any other room.
set(every_room "^platform/(settings|text)/")
set(room_platform/settings "^platform/settings/")
set(room_platform/text "^platform/text/")
set(room_platform "^platform/")
set(room_platform/machine "^platform/machine/")
set(room_platform/cpu "^platform/(cpu|machine)/")
set(room_platform/dpmi "^platform/(dpmi|cpu|machine)/")
set(room_platform/sim "^platform/sim/[^/]+$")
set(room_platform/sim/flash "^platform/sim/([^/]+|flash/.+)$")
set(room_platform/sim/boards "^platform/sim/")
set(room_platform/simulated "^platform/(simulated|machine|cpu|dpmi|sim|console)/")
set(room_platform/host "^platform/(host|machine|cpu|dpmi)/|^platform/sim/boards/board_table\\.h$")
set(room_platform/console "^platform/console/")
set(room_platform/lazy "^platform/lazy/")
set(room_platform/graphics "^platform/(graphics|console|lazy)/")

# The quoted includes of `source`, as written.
function(quoted_includes source out)
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(headers "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    list(APPEND headers "${header}")
  endforeach()
  set(${out} "${headers}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(area driver ui update run modules image platform)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${area}/*.h ${SOURCE_DIR}/${area}/*.cpp ${SOURCE_DIR}/${area}/*.inc)
  foreach(source ${sources})
    quoted_includes(${source} headers)
    foreach(header ${headers})
      foreach(above ${forbidden_${area}})
        string(FIND "${header}" "${above}" at)
        if(at EQUAL 0)
          list(APPEND problems "${source} includes ${header}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.inc)
foreach(source ${sources})
  get_filename_component(folder "${source}" DIRECTORY)
  set(room "${folder}")
  while(NOT DEFINED room_${room})
    get_filename_component(room "${room}" DIRECTORY)
  endwhile()
  if(room STREQUAL "platform" AND NOT folder STREQUAL "platform")
    # A new folder of platform/ says what it may include before it holds code.
    list(APPEND problems "${source} is in ${folder}/, which is no room of this check")
    continue()
  endif()
  quoted_includes(${source} headers)
  foreach(header ${headers})
    if(header MATCHES "^platform/" AND NOT header MATCHES "${room_${room}}"
        AND NOT header MATCHES "${every_room}")
      list(APPEND problems "${source} includes ${header}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(REMOVE_DUPLICATES problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "includes that point up the layers or across the rooms:\n  ${text}")
endif()
message(STATUS "every include points down the layers and between rooms that may know each other")
