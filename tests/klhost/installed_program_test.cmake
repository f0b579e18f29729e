# Installs the build into a fresh prefix and checks what a user gets there:
# the shipped klhost, in the build folder and installed, holds none of the
# test build's hooks.
# cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder to install into> -P installed_program_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install into ${PREFIX} failed: ${installed}")
endif()

set(programs "${BUILD_DIR}/bin/klhost" "${PREFIX}/bin/klhost")
foreach(program ${programs})
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "${program} is missing")
  endif()
  file(STRINGS "${program}" hooks REGEX "KLHOST_TEST_")
  if(hooks)
    message(FATAL_ERROR "${program} holds test hooks: ${hooks}")
  endif()
endforeach()
# The test build itself does hold them, so the search above can find them.
file(STRINGS "${BUILD_DIR}/bin/klhost_testbuild" hooks REGEX "KLHOST_TEST_")
if(NOT hooks)
  message(FATAL_ERROR "the search finds no hooks even in klhost_testbuild")
endif()
file(REMOVE_RECURSE "${PREFIX}")
