# The example works in a fresh folder of its own: with every name it could once have guessed
# already taken (and one of them holding someone else's file), it still runs, and leaves the
# folders it did not make as they were.
#   cmake -DPROGRAM=<change_command> -DWORK=<scratch folder> -P scratch_check.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/talmaris-change-command")
foreach(n RANGE 1 999)
  file(MAKE_DIRECTORY "${WORK}/talmaris-change-command-${n}")
endforeach()
file(WRITE "${WORK}/talmaris-change-command-999/theirs.txt" "not the example's\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${WORK}" "${PROGRAM}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "change_command failed (${rc}):\n${out}")
endif()
if(NOT EXISTS "${WORK}/talmaris-change-command-999/theirs.txt")
  message(FATAL_ERROR "change_command removed a folder it did not make:\n${out}")
endif()
file(GLOB left RELATIVE "${WORK}" "${WORK}/*")
list(LENGTH left count)
if(NOT count EQUAL 1000)
  message(FATAL_ERROR "change_command left ${count} entries, expected the 1000 made before it")
endif()
file(REMOVE_RECURSE "${WORK}")
