# Draws the artwork again into WORK and compares every file with the
# pictures the build packed (REFERENCE): the same source must give the
# same bytes. Run with -DARTGEN=... -DREFERENCE=... -DWORK=...
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${ARTGEN} ${WORK}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tikarem-artgen failed: ${rc}")
endif()
file(GLOB_RECURSE reference RELATIVE ${REFERENCE} ${REFERENCE}/*.png ${REFERENCE}/*.qrc)
file(GLOB_RECURSE again RELATIVE ${WORK} ${WORK}/*.png ${WORK}/*.qrc)
list(SORT reference)
list(SORT again)
if(NOT reference STREQUAL again)
  message(FATAL_ERROR "a second run made other files:\n${reference}\n---\n${again}")
endif()
list(LENGTH reference count)
if(count LESS 10)
  message(FATAL_ERROR "only ${count} files in ${REFERENCE}")
endif()
foreach(f ${reference})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${REFERENCE}/${f} ${WORK}/${f}
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${f} differs between two runs")
  endif()
endforeach()
message(STATUS "${count} files drawn the same twice")
