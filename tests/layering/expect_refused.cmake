# The layering check over a small tree of deliberate upward includes: it must fail and name each
# of them, and only them.
# Run as: cmake -DCHECK=<check_layers.cmake> -DTREE=<tree> -P expect_refused.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${TREE} -P ${CHECK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree of upward includes:\n${out}${err}")
endif()
foreach(expected
    "driver/uses_tool.cpp includes tools/fixtures/bios_fixture.h"
    "run/uses_update.h includes update/update_steps.h"
    "platform/sim/uses_machine.h includes platform/machine_factory.h"
    "platform/sim/uses_machine.h includes platform/machine/machine.h"
    "platform/sim/uses_machine.h includes platform/simulated/simulated_machine.h"
    "platform/sim/flash/uses_board.h includes platform/sim/boards/it8888.h"
    "platform/cpu/uses_bus.h includes platform/sim/bus.h"
    "platform/machine/uses_simulated.h includes platform/simulated/machine_directory.h"
    "platform/attic/stray.h is in platform/attic/, which is no room of this check")
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not name \"${expected}\":\n${err}")
  endif()
endforeach()
foreach(allowed "includes run/program.h" "run/uses_update.h includes platform/machine/machine.h"
    "platform/sim/boards/uses_part.h")
  string(FIND "${err}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check refused an include that points down (${allowed}):\n${err}")
  endif()
endforeach()
