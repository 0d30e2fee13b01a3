# Runs the example generator into WORK and compares what it writes with the
# committed files in DATA: the same description must give the same bytes,
# and no committed example may lack its description.
# Run with -DPYTHON=... -DGENERATOR=... -DDATA=... -DWORK=...
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${PYTHON} -B ${GENERATOR} --out ${WORK} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generator failed: ${rc}")
endif()
file(GLOB_RECURSE committed RELATIVE ${DATA} ${DATA}/*.MDI)
file(GLOB_RECURSE generated RELATIVE ${WORK} ${WORK}/*.MDI)
list(SORT committed)
list(SORT generated)
if(NOT committed STREQUAL generated)
  message(FATAL_ERROR "the generator writes other files than data/ holds:\n${generated}\n---\n${committed}")
endif()
foreach(f ${committed})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DATA}/${f} ${WORK}/${f} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${f} differs from what the generator writes: run tools/examples/make_examples.py")
  endif()
endforeach()
list(LENGTH committed count)
message(STATUS "${count} examples as the generator writes them")
