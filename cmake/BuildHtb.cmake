# cmake -DSRC=<resources/help> -DOUT=<PELBO.HTB> -P BuildHtb.cmake
# The help book: the files of the folder, zipped at its top (the viewer looks for the
# project file there).
file(GLOB files RELATIVE ${SRC} ${SRC}/*)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no help sources in ${SRC}")
endif()
file(REMOVE ${OUT}.tmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}.tmp --format=zip ${files}
  WORKING_DIRECTORY ${SRC} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zipping PELBO.HTB failed")
endif()
file(RENAME ${OUT}.tmp ${OUT})
