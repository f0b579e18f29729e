# Checks that every include of the engine's lower floors points down:
#
#   platform/       includes only platform/
#   engine_common/  platform/, engine_common/
#   klenhlib/       platform/, engine_common/, klenhlib/
#   vxlib/          platform/, engine_common/ and, by floor, its own floor
#                   and the floors before it in VX_FLOORS; only the top
#                   floor includes the public header vxlib/frame_handles.h
#
# so nothing below vxdll/ includes vxdll/. Also: no include climbs with
# "../", and vxlib/ itself holds only its public header, its CMakeLists.txt
# and the floor folders.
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

set(project_folders platform engine_common klenhlib vxlib vxdll plugin tools tests bench samples)
set(may_include_platform platform)
set(may_include_engine_common platform engine_common)
set(may_include_klenhlib platform engine_common klenhlib)
set(may_include_vxlib platform engine_common)

set(wrong 0)
set(checked 0)

macro(report text)
  message("${text}")
  math(EXPR wrong "${wrong} + 1")
endmacro()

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

foreach(top platform engine_common klenhlib vxlib)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${top}/*.h ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.c)
  foreach(relative IN LISTS files)
    math(EXPR checked "${checked} + 1")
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
      if(top STREQUAL "vxlib")
        list(FIND VX_FLOORS ${first} at)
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
      endif()
      list(FIND project_folders ${first} ours)
      list(FIND may_include_${top} ${first} allowed)
      if(NOT ours EQUAL -1 AND allowed EQUAL -1)
        string(REPLACE ";" ", " allowed_text "${may_include_${top}}")
        report("${relative}: includes ${path}, outside what ${top}/ may include (${allowed_text})")
      endif()
    endforeach()
  endforeach()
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
