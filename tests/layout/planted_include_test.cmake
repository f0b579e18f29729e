# The floor check on a copy of the plug-in and the platform as they stand:
# it passes, and it fails, naming both, once a file of core/ includes the
# render state (plugin/render/preview_render.h), which stands on core/.
#
#   cmake -DCHECKER=<check_floors.cmake> -DSOURCE=<source tree> -DWORK=<scratch folder> -P planted_include_test.cmake
cmake_minimum_required(VERSION 3.20)

set(tree ${WORK}/tree)
set(render_state plugin/render/preview_render.h)
if(NOT EXISTS ${SOURCE}/${render_state})
  message(FATAL_ERROR "${render_state} is not in ${SOURCE}: plant the include into the render state's header")
endif()
file(REMOVE_RECURSE ${tree})
file(MAKE_DIRECTORY ${tree})
file(COPY ${SOURCE}/plugin ${SOURCE}/platform DESTINATION ${tree})

function(run_checker out_result out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -DVX_FLOORS=planes -P ${CHECKER}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

run_checker(result output)
if(NOT result EQUAL 0 OR NOT output MATCHES " 0 wrong-way includes")
  message(FATAL_ERROR "the plug-in's rooms as they stand were refused:\n${output}")
endif()

file(WRITE ${tree}/plugin/core/planted.cpp "#include \"${render_state}\"\n")
run_checker(result output)
if(result EQUAL 0)
  message(FATAL_ERROR "core/ including the render state passed:\n${output}")
endif()
foreach(expected
        "plugin/core/planted.cpp: includes ${render_state}, outside what plugin/core/ may include"
        "plugin/core/ and plugin/render/ include each other (plugin/core/planted.cpp includes ${render_state}"
        " 2 wrong-way includes")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not reported: ${expected}\n${output}")
  endif()
endforeach()
message("planted_include_test: core/ including the render state is refused")
