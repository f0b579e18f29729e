# tools/check_floors.cmake on small trees: one whose includes all point down
# (it must pass), the same tree with one wrong-way include of each of the
# first kinds (it must fail and name every one of them), and for each later
# rule the passing tree with one include that breaks it alone.
#
#   cmake -DCHECKER=<check_floors.cmake> -DWORK=<scratch folder> -P check_floors_self_test.cmake
cmake_minimum_required(VERSION 3.20)

set(floors "planes,cores,graph,drivers,handles")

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

# The checker's `output` names every one of the lines after it, and counts
# as many wrong-way includes.
function(expect_reported output)
  foreach(line IN LISTS ARGN)
    string(FIND "${output}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "not reported: ${line}\n${output}")
    endif()
  endforeach()
  list(LENGTH ARGN count)
  if(NOT output MATCHES " ${count} wrong-way includes")
    message(FATAL_ERROR "expected exactly ${count} wrong-way includes (${ARGN}):\n${output}")
  endif()
endfunction()

# The tree whose includes all point down.
function(put_passing_tree)
  file(REMOVE_RECURSE ${tree})
  put(platform/prim/a.h "#pragma once")
  put(platform/host/h.h "#include \"platform/prim/a.h\"")
  put(platform/win/w.h "#include \"platform/host/h.h\"" "#include \"platform/win/w2.h\"")
  put(platform/win/w2.h "#pragma once")
  put(platform/win/memory_allowance.h "#pragma once")
  put(platform/ui/u.cpp "#include \"platform/win/w.h\"" "#include \"platform/host/h.h\"")
      put(klenhlib/experimental/x.cpp "#include \"klenhlib/experimental/x.h\"" "#include \"klenhlib/k.h\"")
              put(vxdll/d.cpp "#include \"vxlib/frame_handles.h\"" "#include \"klenhlib/k.h\"" "#include \"vxdll/include/klidravel20.h\""
                  "#include \"platform/win/memory_allowance.h\"")
  # The plug-in's rooms, each including what it may.
  put(plugin/xml/x.cpp "#include \"platform/win/w.h\"" "#include \"plugin/xml/x.h\"")
  put(plugin/preview/m.cpp "#include \"platform/host/h.h\"" "#include \"plugin/preview/m.h\"")
  put(plugin/core/c.cpp "#include \"vxdll/include/klidravel20.h\"" "#include \"platform/ui/u.h\""
                        "#include \"plugin/preview/m.h\"")
  put(plugin/render/r.cpp "#include \"plugin/core/c.h\"" "#include \"plugin/preview/m.h\"" "#include \"platform/host/h.h\"")
  put(plugin/update/u.cpp "#include \"plugin/core/c.h\"" "#include \"platform/win/w.h\"")
  put(plugin/presets/p.cpp "#include \"plugin/update/u.h\"" "#include \"plugin/xml/x.h\"" "#include \"plugin/core/c.h\"")
  put(plugin/dialog/d.cpp "#include \"plugin/render/r.h\"" "#include \"plugin/presets/p.h\""
                          "#include \"plugin/preview/m.h\"" "#include \"platform/ui/u.h\"")
  put(plugin/b.cpp "#include \"plugin/dialog/d.h\"" "#include \"plugin/core/c.h\"" "#include \"platform/ui/u.h\"")
  put(tools/klhost/t.cpp "#include \"plugin/b.h\"" "#include \"platform/host/h.h\"" "#include \"tools/klhost/t.h\""
                         "#include \"tools/klhost/run/r.h\"")
  # klhost's rooms, each including what it may.
  put(tools/klhost/metadata/m.cpp "#include \"tools/klhost/metadata/m.h\"" "#include \"tools/klhost/metadata/m2.h\"")
  put(tools/klhost/metadata/m2.h "#pragma once")
  put(tools/klhost/process/p.cpp "#include \"tools/klhost/process/p.h\"")
  put(tools/klhost/images/i.cpp "#include \"tools/klhost/metadata/m.h\"" "#include \"tools/klhost/process/p.h\""
                                "#include \"platform/host/h.h\"")
  put(tools/klhost/command/c.cpp "#include \"plugin/core/c.h\"" "#include \"tools/klhost/process/p.h\""
                                 "#include \"platform/win/w.h\"")
  put(tools/klhost/run/r.cpp "#include \"tools/klhost/images/i.h\"" "#include \"tools/klhost/command/c.h\""
                             "#include \"vxdll/include/klidravel20.h\"" "#include \"platform/ui/u.h\"")
endfunction()

set(tree ${WORK}/tree)
put_passing_tree()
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
  "platform/prim/up.h: includes engine_common/errors/e.h, outside what platform/prim/ may include (platform/prim)"
  "klenhlib/up.cpp: includes vxdll/tile_params.h"
  "klenhlib/up.cpp: includes vxlib/frame_handles.h"
  "vxlib/stray.cpp: belongs in a floor folder"
  "vxlib/extras/x.h: vxlib/ has no floor of this name"
  "vxlib/extras/: a folder of vxlib/ that is not a floor"
  "vxlib/planes/up.h: includes graph/g.h, a floor above its own"
  "vxlib/graph/around.cpp: includes ../planes/p.h, climbing out of its folder"
  "vxlib/graph/around.cpp: includes vxlib/planes/p.h, outside what vxlib/ may include"
  "vxlib/cores/c.cpp: includes vxlib/frame_handles.h, which only the top floor may include"
  "engine_common/ and platform/prim/ include each other"
  "klenhlib/ and vxdll/ include each other")
run_checker(result output)
if(result EQUAL 0)
  message(FATAL_ERROR "a tree with wrong-way includes passed:\n${output}")
endif()
expect_reported("${output}" ${expected})
# The later rules, each broken alone in the passing tree: `relative` gets
# the include, and the checker must fail naming every one of `expected`
# (the wrong-way include, and the two floors that now include each other
# when the other one includes this one's) and nothing else.
function(expect_refused relative include)
  put_passing_tree()
  put(${relative} "#include \"${include}\"")
  run_checker(result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "${relative} including ${include} passed:\n${output}")
  endif()
  expect_reported("${output}" ${ARGN})
endfunction()

# platform's own floors: prim < host < win < ui.
expect_refused(platform/host/up.cpp platform/ui/u.h
               "platform/host/up.cpp: includes platform/ui/u.h, outside what platform/host/ may include"
               "platform/host/ and platform/ui/ include each other")
expect_refused(platform/prim/up.cpp platform/host/h.h
               "platform/prim/up.cpp: includes platform/host/h.h, outside what platform/prim/ may include"
               "platform/host/ and platform/prim/ include each other")
expect_refused(platform/host/up.cpp platform/win/w.h
               "platform/host/up.cpp: includes platform/win/w.h, outside what platform/host/ may include"
               "platform/host/ and platform/win/ include each other")
expect_refused(platform/stray.h platform/prim/a.h "platform/stray.h: lies on no floor of platform/")
# The engine uses only platform's primitives.
expect_refused(klenhlib/up.cpp platform/host/h.h
               "klenhlib/up.cpp: includes platform/host/h.h, outside what klenhlib/ may include")
# vxdll reaches the OS layer only for the memory allowance.
expect_refused(vxdll/up.cpp platform/win/w.h "vxdll/up.cpp: includes platform/win/w.h, outside what vxdll/ may include")
# vxdll reaches the frame library only through its public header.
expect_refused(vxdll/up.cpp vxlib/planes/p.h "vxdll/up.cpp: includes vxlib/planes/p.h, outside what vxdll/ may include")
expect_refused(vxdll/up.cpp planes/p.h "vxdll/up.cpp: includes planes/p.h, a frame-library floor, from outside vxlib/")
# plugin: of the engine only its public header.
expect_refused(plugin/up.cpp vxdll/d.h "plugin/up.cpp: includes vxdll/d.h, outside what plugin/ may include")
expect_refused(plugin/up.cpp klenhlib/k.h "plugin/up.cpp: includes klenhlib/k.h, outside what plugin/ may include")
expect_refused(plugin/up.cpp platform/prim/a.h
               "plugin/up.cpp: includes platform/prim/a.h, outside what plugin/ may include")
# The plug-in's rooms: the render state stands on core, core on the
# preview's arithmetic and worker; each room includes only the rooms below
# it. A row: the room that includes, the room included (its header in the
# passing tree), and "mutual" when the passing tree's second room includes
# the first, so that the two now include each other.
set(room_header_xml x.h)
set(room_header_preview m.h)
set(room_header_core c.h)
set(room_header_render r.h)
set(room_header_update u.h)
set(room_header_presets p.h)
set(room_header_dialog d.h)
foreach(row IN ITEMS "core render mutual" "preview core mutual" "preview render mutual" "render dialog mutual"
                     "update presets mutual" "xml core" "render update" "presets dialog mutual")
  string(REPLACE " " ";" row "${row}")
  list(GET row 0 from)
  list(GET row 1 to)
  set(include plugin/${to}/${room_header_${to}})
  set(expected "plugin/${from}/up.cpp: includes ${include}, outside what plugin/${from}/ may include")
  list(LENGTH row fields)
  if(fields EQUAL 3)
    if(from STRLESS to)
      list(APPEND expected "plugin/${from}/ and plugin/${to}/ include each other")
    else()
      list(APPEND expected "plugin/${to}/ and plugin/${from}/ include each other")
    endif()
  endif()
  expect_refused(plugin/${from}/up.cpp ${include} ${expected})
endforeach()
# Both includes named: the planted one, and the one it meets coming back.
expect_refused(plugin/core/up.cpp plugin/render/r.h
               "plugin/core/ and plugin/render/ include each other (plugin/core/up.cpp includes plugin/render/r.h, plugin/render/r.cpp includes plugin/core/c.h)"
               "plugin/core/up.cpp: includes plugin/render/r.h")
expect_refused(plugin/core/up.cpp plugin/b.h
               "plugin/core/up.cpp: includes plugin/b.h, outside what plugin/core/ may include"
               "plugin/ and plugin/core/ include each other")
# Of the engine, only core includes its public header.
expect_refused(plugin/render/up.cpp vxdll/include/klidravel20.h
               "plugin/render/up.cpp: includes vxdll/include/klidravel20.h, outside what plugin/render/ may include")
expect_refused(plugin/extras/e.cpp plugin/core/c.h "plugin/extras/e.cpp: lies in no room of plugin/")
# tools: what is below them, the engine only through its public header.
expect_refused(tools/presets/up.cpp engine_common/errors/e.h
               "tools/presets/up.cpp: includes engine_common/errors/e.h, outside what tools/ may include")
expect_refused(tools/klhost/up.cpp engine_common/errors/e.h
               "tools/klhost/up.cpp: includes engine_common/errors/e.h, outside what tools/klhost/ may include")
# klhost's rooms: metadata and process < images and command < run < the command line.
expect_refused(tools/klhost/metadata/up.cpp tools/klhost/process/p.h
               "tools/klhost/metadata/up.cpp: includes tools/klhost/process/p.h, outside what tools/klhost/metadata/ may include")
expect_refused(tools/klhost/images/up.cpp tools/klhost/command/c.h
               "tools/klhost/images/up.cpp: includes tools/klhost/command/c.h, outside what tools/klhost/images/ may include")
expect_refused(tools/klhost/images/up.cpp tools/klhost/run/r.h
               "tools/klhost/images/up.cpp: includes tools/klhost/run/r.h, outside what tools/klhost/images/ may include"
               "tools/klhost/images/ and tools/klhost/run/ include each other")
expect_refused(tools/klhost/run/up.cpp tools/klhost/t.h
               "tools/klhost/run/up.cpp: includes tools/klhost/t.h, outside what tools/klhost/run/ may include"
               "tools/klhost/ and tools/klhost/run/ include each other")
expect_refused(tools/klhost/command/up.cpp vxdll/include/klidravel20.h
               "tools/klhost/command/up.cpp: includes vxdll/include/klidravel20.h, outside what tools/klhost/command/ may include")
expect_refused(tools/klhost/extras/e.cpp tools/klhost/process/p.h "tools/klhost/extras/e.cpp: lies in no room of tools/klhost/")
# Two files of one room that include each other.
expect_refused(tools/klhost/metadata/m2.h tools/klhost/metadata/m.h
               "tools/klhost/metadata/m and tools/klhost/metadata/m2 include each other (tools/klhost/metadata/m.cpp includes tools/klhost/metadata/m2.h, tools/klhost/metadata/m2.h includes tools/klhost/metadata/m.h)")
# The banded area filter is off: nothing outside it includes it.
expect_refused(klenhlib/up.cpp klenhlib/experimental/x.h
               "klenhlib/up.cpp: includes klenhlib/experimental/x.h, which only klenhlib/experimental/ itself may include")
expect_refused(vxdll/up.cpp klenhlib/experimental/x.h
               "vxdll/up.cpp: includes klenhlib/experimental/x.h, which only klenhlib/experimental/ itself may include")
# The drivers stand beside the graph, not on it.
expect_refused(vxlib/drivers/up.cpp graph/g.h
               "vxlib/drivers/up.cpp: includes graph/g.h, which vxlib/drivers/ may not include")

message("check_floors_self_test: every tree judged as expected")
