# golden_runner --rewrite on a copy of rewrite_before.test must give rewrite_after.test, a second
# rewrite must change nothing, and the rewritten file must pass.
# Arguments: RUNNER, FIXTURES, CASES (this folder), WORK (a scratch folder).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/runner)
set(copy ${WORK}/runner/rewrite.test)
configure_file(${CASES}/rewrite_before.test ${copy} COPYONLY)
foreach(round first second)
  execute_process(COMMAND ${RUNNER} --rewrite ${FIXTURES} ${copy} RESULT_VARIABLE code)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${copy} ${CASES}/rewrite_after.test
                  RESULT_VARIABLE differs)
  if(NOT code EQUAL 0 OR differs)
    message(FATAL_ERROR "the ${round} rewrite gave (exit code ${code}) ${copy}")
  endif()
endforeach()
execute_process(COMMAND ${RUNNER} ${FIXTURES} ${copy} RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the rewritten ${copy} does not pass")
endif()
