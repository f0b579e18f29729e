# Installs the build into a fresh prefix and checks what a user gets there:
# the shipped klhost, in the build folder and installed, holds none of the
# test build's hooks; the installed one shows the installed plug-in's
# version and lists the installed looks; the manual page is installed as
# the source holds it and reads without a warning.
# cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source tree> -DPREFIX=<empty folder to install into>
#       -P installed_program_test.cmake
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

# Nor any function of the test build's own files (the probes of the signal
# handling, the hooks and the signals they send), by the names their
# headers declare; the test build holds each, so the search can find them.
set(test_headers signal_probes.h test_hooks.h test_signals.h)
set(test_functions)
foreach(header ${test_headers})
  file(STRINGS "${SOURCE_DIR}/tests/klhost/${header}" declarations REGEX "^[A-Za-z_][A-Za-z0-9_:<> ]*[ *&][A-Za-z_][A-Za-z0-9_]*\\(")
  foreach(declaration ${declarations})
    string(REGEX REPLACE "^[A-Za-z_][A-Za-z0-9_:<> ]*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\(.*" "\\1" name "${declaration}")
    list(APPEND test_functions "${name}")
  endforeach()
endforeach()
list(LENGTH test_functions count)
if(count LESS 8)
  message(FATAL_ERROR "only ${count} functions found in the headers ${test_headers}: ${test_functions}")
endif()
macro(symbols_of program out)
  execute_process(COMMAND "${NM}" -C --defined-only "${program}" RESULT_VARIABLE status OUTPUT_VARIABLE ${out}
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${program}: ${errors}")
  endif()
endmacro()
symbols_of("${BUILD_DIR}/bin/klhost_testbuild" testbuild)
foreach(program ${programs})
  symbols_of("${program}" shipped)
  foreach(name ${test_functions})
    string(FIND "${shipped}" "klhost::${name}(" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${program} defines klhost::${name}, a function of the test build")
    endif()
    string(FIND "${testbuild}" "klhost::${name}(" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "klhost_testbuild defines no klhost::${name}: the search would find nothing")
    endif()
  endforeach()
endforeach()

# The installed program, as a user's shell starts it (no settings folder of
# a test's own): the plug-in and the presets of the installation.
macro(run_installed out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=KL_MACHINE_SETTINGS_DIR "${PREFIX}/bin/klhost" ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE ${out} ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "installed klhost ${ARGN}: exit ${status}: ${errors}")
  endif()
endmacro()
run_installed(version --version)
if(NOT version STREQUAL "kldravel2.8bf 2.0.3\n")
  message(FATAL_ERROR "installed klhost --version says: ${version}")
endif()
run_installed(help --help)
foreach(look "from ${PREFIX}/share/kldravel/Presets/" Chalk_on_Black Comic Ink_Lines Oil_Painting Pastel Pencil_Sketch
        Poster Watercolor_Wash)
  string(FIND "${help}" "${look}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "installed klhost --help does not list ${look}: ${help}")
  endif()
endforeach()

set(page "${PREFIX}/share/man/man1/klhost.1")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${page}" "${SOURCE_DIR}/tools/klhost/klhost.1"
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${page} is missing or not the source's klhost.1")
endif()
find_program(GROFF groff)
if(GROFF)
  execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${page}" RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR warnings)
    message(FATAL_ERROR "groff reads ${page} with warnings: ${warnings}")
  endif()
endif()

# install_manifest.txt lists every file the installation put in place, the
# machine settings and the bin/klhost link included: removing what it lists
# leaves only folders.
file(STRINGS "${BUILD_DIR}/install_manifest.txt" listed)
foreach(wanted "${PREFIX}/bin/klhost" "${PREFIX}/lib/kldravel/klsettings/machine.reg")
  list(FIND listed "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "install_manifest.txt does not list ${wanted}")
  endif()
endforeach()
file(REMOVE ${listed})
file(GLOB_RECURSE left LIST_DIRECTORIES false "${PREFIX}/*")
if(left)
  message(FATAL_ERROR "removing what install_manifest.txt lists leaves ${left}")
endif()

file(REMOVE_RECURSE "${PREFIX}")
