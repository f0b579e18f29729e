# Checks that every include of the floors the README's Layout draws points
# down. A file's floor is the longest folder of `floor_folders` it lies in;
# of our folders it may include only those in may_include_<floor> (a folder
# or one file of it):
#
#   platform/prim   platform/prim
#   platform/host   platform/prim, platform/host
#   platform/win    platform/prim, platform/host, platform/win
#   platform/ui     platform/prim, platform/host, platform/win, platform/ui
#   engine_common/  platform/prim, engine_common/
#   klenhlib/       platform/prim, engine_common/, klenhlib/
#   vxlib/          platform/prim, engine_common/ and, by floor, its own floor
#                   and the floors before it in VX_FLOORS; only the top
#                   floor includes the public header vxlib/frame_handles.h
#   vxdll/          platform/prim, engine_common/, klenhlib/, vxdll/, of
#                   platform/win only memory_allowance.h and of the frame
#                   library only vxlib/frame_handles.h
#   plugin/xml      platform/win, plugin/xml
#   plugin/preview  platform/host, plugin/preview
#   plugin/core     platform/host, platform/win, platform/ui ("the platform's
#                   services" below), plugin/preview, plugin/core and of
#                   the engine only vxdll/include/klidravel20.h
#   plugin/render   the platform's services, plugin/preview, plugin/core,
#                   plugin/render
#   plugin/update   the platform's services, plugin/core, plugin/update
#   plugin/presets  the platform's services, plugin/xml, plugin/core,
#                   plugin/update, plugin/presets
#   plugin/dialog   the platform's services and every room of plugin/
#   plugin/         (plugin_main.cpp, above its rooms) the platform's
#                   services and plugin/
#   tools/          platform/host, platform/win, platform/ui, plugin/, tools/
#                   and of the engine only vxdll/include/klidravel20.h
#   tools/klhost/metadata  tools/klhost/metadata
#   tools/klhost/process   tools/klhost/process
#   tools/klhost/images    platform/host, tools/klhost/metadata,
#                          tools/klhost/process, tools/klhost/images
#   tools/klhost/command   the platform's services, plugin/,
#                          tools/klhost/process, tools/klhost/command
#   tools/klhost/run       what tools/ may, of tools/ only klhost's rooms
#   tools/klhost/          (main.cpp and the command line, above its rooms)
#                          what tools/ may, of tools/ only tools/klhost/
#
# In tools/klhost/, two files whose names differ only in their extension
# are one unit, and two units that include each other are reported too.
#
# Outside vxlib/ no file includes a frame-library floor ("<floor>/..."). The
# pairs of `refused_includes` take back what the floors would allow. Two
# floors whose files include each other are reported as such, whatever the
# lists allow. Also: no include climbs with "../", and vxlib/ itself holds
# only its public header, its CMakeLists.txt and the floor folders;
# platform/ holds only its floors, and plugin/'s and tools/klhost/'s folders
# are their rooms.
#
#   cmake -DROOT=<source tree> -DVX_FLOORS=<floors, bottom first> -P check_floors.cmake
#
# Prints every wrong-way include and ends with the count; fails when it is
# not 0.
cmake_minimum_required(VERSION 3.20)

if(NOT DEFINED ROOT OR NOT DEFINED VX_FLOORS)
  message(FATAL_ERROR "check_floors: pass -DROOT=<source tree> -DVX_FLOORS=<floors>")
endif()
string(REPLACE "," ";" VX_FLOORS "${VX_FLOORS}")
string(REPLACE ";" ", " floors_text "${VX_FLOORS}")
list(LENGTH VX_FLOORS vx_top)
set(vx_public_header vxlib/frame_handles.h)
set(engine_public_header vxdll/include/klidravel20.h)

set(project_folders platform engine_common klenhlib vxlib vxdll plugin tools tests bench samples)
set(checked_folders platform engine_common klenhlib vxlib vxdll plugin tools)
set(platform_floors prim host win ui)
set(plugin_rooms xml preview core render update presets dialog)
set(klhost_rooms metadata process images command run)
set(floor_folders platform/prim platform/host platform/win platform/ui engine_common klenhlib vxlib vxdll plugin
                  plugin/xml plugin/preview plugin/core plugin/render plugin/update plugin/presets plugin/dialog tools
                  tools/klhost tools/klhost/metadata tools/klhost/process tools/klhost/images tools/klhost/command
                  tools/klhost/run)
set(may_include_platform/prim platform/prim)
set(may_include_platform/host platform/prim platform/host)
set(may_include_platform/win platform/prim platform/host platform/win)
set(may_include_platform/ui platform/prim platform/host platform/win platform/ui)
set(may_include_engine_common platform/prim engine_common)
set(may_include_klenhlib platform/prim engine_common klenhlib)
set(may_include_vxlib platform/prim engine_common)
set(may_include_vxdll platform/prim engine_common klenhlib vxdll platform/win/memory_allowance.h ${vx_public_header})
set(platform_services platform/host platform/win platform/ui)
set(may_include_plugin ${platform_services} plugin)
set(may_include_plugin/xml platform/win plugin/xml)
set(may_include_plugin/preview platform/host plugin/preview)
set(may_include_plugin/core ${platform_services} plugin/preview plugin/core ${engine_public_header})
set(may_include_plugin/render ${platform_services} plugin/preview plugin/core plugin/render)
set(may_include_plugin/update ${platform_services} plugin/core plugin/update)
set(may_include_plugin/presets ${platform_services} plugin/xml plugin/core plugin/update plugin/presets)
set(may_include_plugin/dialog ${platform_services} plugin/xml plugin/preview plugin/core plugin/render
                              plugin/update plugin/presets plugin/dialog)
set(may_include_tools platform/host platform/win platform/ui plugin tools ${engine_public_header})
set(may_include_tools/klhost/metadata tools/klhost/metadata)
set(may_include_tools/klhost/process tools/klhost/process)
set(may_include_tools/klhost/images platform/host tools/klhost/metadata tools/klhost/process tools/klhost/images)
set(may_include_tools/klhost/command ${platform_services} plugin tools/klhost/process tools/klhost/command)
set(may_include_tools/klhost/run ${platform_services} plugin ${engine_public_header} tools/klhost/metadata
                                 tools/klhost/process tools/klhost/images tools/klhost/command tools/klhost/run)
set(may_include_tools/klhost ${platform_services} plugin ${engine_public_header} tools/klhost)

# "<folder>:<folder or file>": no file of the first folder (* for every
# checked file) includes the second, unless it lies in the second itself.
set(refused_includes
  # The banded area filter is off: only its tests and the bench reach it.
  "*:klenhlib/experimental"
  # The drivers share the two-times block step with the graph through
  # twotimes/; they drive the cores on caller-held frames, not the graph.
  "vxlib/drivers:graph")

set(wrong 0)
set(checked 0)
# "<floor>><floor>" for every include from one floor into another, with
# the first such include as "<file> includes <path>" beside it.
set(crossings "")
# "<unit>><unit>" for every include from one unit of tools/klhost/ (a file
# name without its extension) into another.
set(unit_edges "")

macro(report text)
  message("${text}")
  math(EXPR wrong "${wrong} + 1")
endmacro()

# True when `path` is `entry` or lies in the folder `entry`.
function(path_in path entry out)
  string(LENGTH "${entry}/" n)
  string(SUBSTRING "${path}/" 0 ${n} head)
  if(path STREQUAL entry OR head STREQUAL "${entry}/")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The floor of a file: the longest folder of floor_folders it lies in, or "".
function(floor_of relative out)
  set(found "")
  foreach(folder IN LISTS floor_folders)
    path_in(${relative} ${folder} inside)
    string(LENGTH "${folder}" n)
    string(LENGTH "${found}" m)
    if(inside AND n GREATER m)
      set(found ${folder})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The first entry of `list_name` that `path` lies in, or "".
function(first_entry_holding path list_name out)
  foreach(entry IN LISTS ${list_name})
    path_in(${path} ${entry} inside)
    if(inside)
      set(${out} ${entry} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The floor index of a vxlib file: its folder's place in VX_FLOORS, or
# vx_top for the public header above them all.
function(vx_floor_of relative out)
  if(relative MATCHES "^vxlib/([^/]+)/")
    list(FIND VX_FLOORS ${CMAKE_MATCH_1} at)
  else()
    set(at ${vx_top})
  endif()
  set(${out} ${at} PARENT_SCOPE)
endfunction()

# Reports an include that a pair of refused_includes takes back.
function(check_refused relative path)
  foreach(pair IN LISTS refused_includes)
    string(REPLACE ":" ";" parts "${pair}")
    list(GET parts 0 from)
    list(GET parts 1 target)
    set(applies TRUE)
    if(NOT from STREQUAL "*")
      path_in(${relative} ${from} applies)
    endif()
    path_in(${path} ${target} refused)
    path_in(${relative} ${target} own)
    if(applies AND refused AND NOT own)
      if(from STREQUAL "*")
        message("${relative}: includes ${path}, which only ${target}/ itself may include")
      else()
        message("${relative}: includes ${path}, which ${from}/ may not include")
      endif()
      set(wrong_here 1 PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(wrong_here 0 PARENT_SCOPE)
endfunction()

foreach(top IN LISTS checked_folders)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${top}/*.h ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.c)
  foreach(relative IN LISTS files)
    math(EXPR checked "${checked} + 1")
    floor_of(${relative} floor)
    if(floor STREQUAL "")
      string(REPLACE ";" ", " platform_text "${platform_floors}")
      report("${relative}: lies on no floor of platform/ (floors: ${platform_text})")
      continue()
    endif()
    if(floor STREQUAL "plugin" AND relative MATCHES "^plugin/[^/]+/")
      string(REPLACE ";" ", " rooms_text "${plugin_rooms}")
      report("${relative}: lies in no room of plugin/ (rooms: ${rooms_text})")
      continue()
    endif()
    if(floor STREQUAL "tools/klhost" AND relative MATCHES "^tools/klhost/[^/]+/")
      string(REPLACE ";" ", " rooms_text "${klhost_rooms}")
      report("${relative}: lies in no room of tools/klhost/ (rooms: ${rooms_text})")
      continue()
    endif()
    if(top STREQUAL "vxlib")
      vx_floor_of(${relative} own)
      if(own EQUAL -1)
        report("${relative}: vxlib/ has no floor of this name (floors: ${floors_text})")
        continue()
      endif()
      if(own EQUAL vx_top AND NOT relative STREQUAL vx_public_header)
        report("${relative}: belongs in a floor folder; vxlib/ holds only ${vx_public_header}")
      endif()
    endif()
    file(STRINGS ${ROOT}/${relative} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
      if(path MATCHES "(^|/)\\.\\./")
        report("${relative}: includes ${path}, climbing out of its folder")
        continue()
      endif()
      if(NOT path MATCHES "^([^/]+)/")
        continue()  # a file beside it, or a system header
      endif()
      set(first ${CMAKE_MATCH_1})
      check_refused(${relative} ${path})
      if(wrong_here)
        math(EXPR wrong "${wrong} + 1")
        continue()
      endif()
      list(FIND VX_FLOORS ${first} at)
      if(top STREQUAL "vxlib")
        if(NOT at EQUAL -1)
          if(at GREATER own)
            report("${relative}: includes ${path}, a floor above its own")
          endif()
          continue()
        endif()
        if(path STREQUAL vx_public_header)
          math(EXPR below_top "${vx_top} - 1")
          if(own LESS below_top)
            report("${relative}: includes ${path}, which only the top floor may include")
          endif()
          continue()
        endif()
      elseif(NOT at EQUAL -1)
        report("${relative}: includes ${path}, a frame-library floor, from outside vxlib/")
        continue()
      endif()
      list(FIND project_folders ${first} ours)
      floor_of(${path} target_floor)
      if(NOT ours EQUAL -1 AND NOT target_floor STREQUAL "" AND NOT target_floor STREQUAL floor)
        list(FIND crossings "${floor}>${target_floor}" seen)
        if(seen EQUAL -1)
          list(APPEND crossings "${floor}>${target_floor}" "${relative} includes ${path}")
        endif()
      endif()
      if(NOT ours EQUAL -1 AND relative MATCHES "^tools/klhost/")
        string(REGEX REPLACE "\\.[^./]*$" "" from_unit "${relative}")
        string(REGEX REPLACE "\\.[^./]*$" "" to_unit "${path}")
        if(NOT from_unit STREQUAL to_unit AND NOT DEFINED "unit_edge_${from_unit}>${to_unit}")
          set("unit_edge_${from_unit}>${to_unit}" "${relative} includes ${path}")
          list(APPEND unit_edges "${from_unit}>${to_unit}")
        endif()
      endif()
      first_entry_holding(${path} may_include_${floor} allowed)
      if(NOT ours EQUAL -1 AND allowed STREQUAL "")
        string(REPLACE ";" ", " allowed_text "${may_include_${floor}}")
        report("${relative}: includes ${path}, outside what ${floor}/ may include (${allowed_text})")
      endif()
    endforeach()
  endforeach()
endforeach()

# Two floors whose files include each other, each pair once.
list(LENGTH crossings crossing_items)
if(crossing_items GREATER 0)
  math(EXPR last "${crossing_items} - 2")
  foreach(i RANGE 0 ${last} 2)
    list(GET crossings ${i} pair)
    string(REPLACE ">" ";" ends "${pair}")
    list(GET ends 0 from)
    list(GET ends 1 to)
    if(from STRGREATER to)
      continue()  # reported from the other side
    endif()
    list(FIND crossings "${to}>${from}" back)
    if(NOT back EQUAL -1)
      math(EXPR i_example "${i} + 1")
      math(EXPR back_example "${back} + 1")
      list(GET crossings ${i_example} there)
      list(GET crossings ${back_example} again)
      report("${from}/ and ${to}/ include each other (${there}, ${again})")
    endif()
  endforeach()
endif()

# Two units whose files include each other, each pair once.
foreach(edge IN LISTS unit_edges)
  string(REPLACE ">" ";" ends "${edge}")
  list(GET ends 0 from)
  list(GET ends 1 to)
  set(back "unit_edge_${to}>${from}")
  if(from STRLESS to AND DEFINED "${back}")
    set(there "unit_edge_${edge}")
    report("${from} and ${to} include each other (${${there}}, ${${back}})")
  endif()
endforeach()

file(GLOB vx_top_entries RELATIVE ${ROOT} ${ROOT}/vxlib/*)
foreach(entry IN LISTS vx_top_entries)
  if(IS_DIRECTORY ${ROOT}/${entry})
    get_filename_component(name ${entry} NAME)
    if(NOT name IN_LIST VX_FLOORS)
      report("${entry}/: a folder of vxlib/ that is not a floor (floors: ${floors_text})")
    endif()
  endif()
endforeach()

message("check_floors: ${checked} files, ${wrong} wrong-way includes")
if(NOT wrong EQUAL 0)
  message(FATAL_ERROR "check_floors: the include graph does not point down")
endif()
