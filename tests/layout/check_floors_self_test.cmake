# tools/check_floors.cmake on two small trees: one whose includes all point
# down (it must pass) and the same tree with one wrong-way include of each
# kind (it must fail and name every one of them).
#
#   cmake -DCHECKER=<check_floors.cmake> -DWORK=<scratch folder> -P check_floors_self_test.cmake
cmake_minimum_required(VERSION 3.20)

set(floors "planes,cores,graph,handles")

function(put relative)
  string(REPLACE ";" "\n" body "${ARGN}")
  file(WRITE ${tree}/${relative} "${body}\n")
endfunction()

function(run_checker out_result out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -DVX_FLOORS=${floors} -P ${CHECKER}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${tree})
put(platform/prim/a.h "#pragma once")
put(engine_common/errors/e.h "#include \"platform/prim/a.h\"")
put(klenhlib/k.cpp "#include \"engine_common/errors/e.h\"" "#include \"klenhlib/k.h\"" "#include <vector>")
put(vxlib/CMakeLists.txt "")
put(vxlib/frame_handles.h "#include \"graph/g.h\"")
put(vxlib/planes/p.h "#include \"platform/prim/a.h\"" "#include \"engine_common/errors/e.h\"")
put(vxlib/planes/p.cpp "#include \"planes/p.h\"" "#include \"p.h\"")
put(vxlib/graph/g.h "#include \"planes/p.h\"" "#include \"cores/c.h\"")
put(vxlib/handles/h.cpp "#include \"vxlib/frame_handles.h\"" "#include \"graph/g.h\"")

run_checker(result output)
if(NOT result EQUAL 0 OR NOT output MATCHES "0 wrong-way includes")
  message(FATAL_ERROR "a tree whose includes point down was refused:\n${output}")
endif()

# One wrong-way include of each kind.
put(platform/prim/up.h "#include \"engine_common/errors/e.h\"")
put(klenhlib/up.cpp "#include \"vxdll/tile_params.h\"" "#include \"vxlib/frame_handles.h\"")
put(vxlib/stray.cpp "#include \"planes/p.h\"")
put(vxlib/extras/x.h "#pragma once")
put(vxlib/planes/up.h "#include \"graph/g.h\"")
put(vxlib/graph/around.cpp "#include \"../planes/p.h\"" "#include \"vxlib/planes/p.h\"")
put(vxlib/cores/c.cpp "#include \"vxlib/frame_handles.h\"")
set(expected
  "platform/prim/up.h: includes engine_common/errors/e.h, outside what platform/ may include (platform)"
  "klenhlib/up.cpp: includes vxdll/tile_params.h"
  "klenhlib/up.cpp: includes vxlib/frame_handles.h"
  "vxlib/stray.cpp: belongs in a floor folder"
  "vxlib/extras/x.h: vxlib/ has no floor of this name"
  "vxlib/extras/: a folder of vxlib/ that is not a floor"
  "vxlib/planes/up.h: includes graph/g.h, a floor above its own"
  "vxlib/graph/around.cpp: includes ../planes/p.h, climbing out of its folder"
  "vxlib/graph/around.cpp: includes vxlib/planes/p.h, outside what vxlib/ may include"
  "vxlib/cores/c.cpp: includes vxlib/frame_handles.h, which only the top floor may include")
run_checker(result output)
if(result EQUAL 0)
  message(FATAL_ERROR "a tree with wrong-way includes passed:\n${output}")
endif()
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not reported: ${line}\n${output}")
  endif()
endforeach()
list(LENGTH expected count)
if(NOT output MATCHES " ${count} wrong-way includes")
  message(FATAL_ERROR "expected exactly ${count} wrong-way includes:\n${output}")
endif()
message("check_floors_self_test: both trees judged as expected")
