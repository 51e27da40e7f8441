# Run by CPack on its staging tree before the package is made: Debian keeps manual pages compressed with
# gzip -9n (no name or time stamp inside, so the package builds reproducibly).
find_program(GZIP_PROGRAM gzip REQUIRED)
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND ${GZIP_PROGRAM} -9nf ${page} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()
