# Run by CPack on its staging tree before the package is made: Debian keeps manual pages and the documents in
# /usr/share/doc compressed with gzip -9n (no name or time stamp inside, so the package builds reproducibly);
# the copyright file stays as it is.
find_program(GZIP_PROGRAM gzip REQUIRED)
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
file(GLOB_RECURSE documents "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/README.md"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/changelog")
foreach(file IN LISTS pages documents)
  execute_process(COMMAND ${GZIP_PROGRAM} -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()
