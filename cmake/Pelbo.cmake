# Shared compile settings, the one precompiled header, and the helpers that make
# a folder's library and a folder's test executable.

add_library(pelbo_flags INTERFACE)
target_include_directories(pelbo_flags INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_include_directories(pelbo_flags SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS} ${LIBXML2_INCLUDE_DIRS})
target_compile_definitions(pelbo_flags INTERFACE ${wxWidgets_DEFINITIONS}
  $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
# -Wsubobject-linkage only fires in unity batches, for classes that are local to
# their own .cpp file anyway.
target_compile_options(pelbo_flags INTERFACE -Wall -Wextra -Wno-subobject-linkage ${wxWidgets_CXX_FLAGS})
if(CCACHE_PROGRAM)
  target_compile_options(pelbo_flags INTERFACE -fpch-preprocess)
endif()
target_link_libraries(pelbo_flags INTERFACE Threads::Threads)
# gold (binutils' second linker) links the test programs, which take the UI libraries
# whole, in a fifth of the default linker's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold PELBO_HAVE_GOLD)
if(PELBO_HAVE_GOLD)
  target_link_options(pelbo_flags INTERFACE -fuse-ld=gold)
endif()

if(SANITIZE STREQUAL "1" OR SANITIZE STREQUAL "address")
  target_compile_options(pelbo_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(pelbo_flags INTERFACE -fsanitize=address,undefined)
elseif(SANITIZE STREQUAL "thread")
  target_compile_options(pelbo_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pelbo_flags INTERFACE -fsanitize=thread)
elseif(NOT SANITIZE STREQUAL "")
  message(FATAL_ERROR "SANITIZE must be empty, 1, address or thread")
endif()

# Two precompiled headers, each built once and reused by every target of its kind
# (the test programs have two more, tests/CMakeLists.txt):
# the standard library with wxWidgets' non-GUI headers for the folders below the UI
# (their programs load no GUI libraries and start fast), and the same plus the GUI
# headers for the UI folders.
add_library(pelbo_pch_base OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(pelbo_pch_base PUBLIC pelbo_flags)
target_precompile_headers(pelbo_pch_base PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch_base.h)

add_library(pelbo_pch_gui OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(pelbo_pch_gui PUBLIC pelbo_flags)
target_precompile_headers(pelbo_pch_gui PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch_gui.h)

# Folders whose code uses wxWidgets' GUI: the UI framework and everything above it.
set(PELBO_BASE_FOLDERS platform base settings store tasks)

# pelbo_use_pch(<target> [GUI] [TEST])
# TEST: the test programs' headers on top (tests/CMakeLists.txt makes those two).
function(pelbo_use_pch target)
  cmake_parse_arguments(ARG "GUI;TEST" "" "" ${ARGN})
  if(ARG_GUI)
    set(kind gui)
  else()
    set(kind base)
  endif()
  if(ARG_TEST)
    set(kind test_${kind})
  endif()
  target_precompile_headers(${target} REUSE_FROM pelbo_pch_${kind})
endfunction()

function(pelbo_is_gui name out)
  list(FIND PELBO_BASE_FOLDERS ${name} at)
  if(at EQUAL -1)
    set(${out} GUI PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# pelbo_link_whole(<executable> lib...)
# The UI folders' layout classes register themselves through static objects that
# nothing else references; a plain static link would drop them. An executable
# therefore takes every UI folder library among the given ones and their
# dependencies whole, once, ahead of its normal link line.
function(pelbo_link_whole target)
  set(todo ${ARGN})
  set(seen "")
  set(whole "")
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_property(deps GLOBAL PROPERTY PELBO_DEPS_${lib})
    list(APPEND todo ${deps})
    list(FIND PELBO_BASE_FOLDERS ${lib} base)
    get_property(folder GLOBAL PROPERTY PELBO_FOLDER_${lib})
    if(folder AND base EQUAL -1)
      list(APPEND whole $<TARGET_FILE:${lib}>)
    endif()
  endwhile()
  if(whole)
    target_link_options(${target} PRIVATE LINKER:--whole-archive ${whole} LINKER:--no-whole-archive)
  endif()
endfunction()

# pelbo_depends_on(<lib> <out> target...)
# <out> is TRUE when one of the targets is the folder library <lib> or uses it.
function(pelbo_depends_on wanted out)
  set(todo ${ARGN})
  set(seen "")
  while(todo)
    list(POP_FRONT todo lib)
    if(lib STREQUAL wanted)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_property(deps GLOBAL PROPERTY PELBO_DEPS_${lib})
    list(APPEND todo ${deps})
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# pelbo_library(<folder> [DEPS lib...] [LIBS external...])
# The folder's static library from every .cpp below the folder.
function(pelbo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  pelbo_is_gui(${name} gui)
  if(gui)
    set(wxlibs ${PELBO_WX_GUI_LIBS})
  else()
    set(wxlibs ${PELBO_WX_BASE_LIBS})
  endif()
  target_link_libraries(${name} PUBLIC pelbo_flags ${ARG_DEPS} ${ARG_LIBS} ${wxlibs})
  set_property(GLOBAL PROPERTY PELBO_DEPS_${name} ${ARG_DEPS})
  set_property(GLOBAL PROPERTY PELBO_FOLDER_${name} TRUE)
  pelbo_use_pch(${name} ${gui})
endfunction()

# pelbo_test(<folder> [GUI] [DEPS lib...] [SERIAL] [SHARDS n])
# tests/<folder>/'s one executable from every .cpp in that folder. GUI tests get a
# main that starts a wx application (run them under xvfb-run); tests of the UI
# folders always use the GUI header set.
# CTest runs the program whole, one process for all its tests (loading the libraries
# and starting the toolkit once is most of a small test's time), as the entry
# <folder>, labelled <folder>. SHARDS splits a slow program into n entries
# <folder>:1/n ... <folder>:n/n, each running every n-th test in a process of its own
# (gtest's sharding), so that the entries keep several cores busy. The default gtest
# printer names each test and its output, and ctest --output-on-failure shows the
# output of a failed entry.
function(pelbo_test name)
  cmake_parse_arguments(ARG "GUI;SERIAL" "SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${name})
  # Programs that link the settings check the program's directories after each test.
  pelbo_depends_on(settings uses ${name} ${ARG_DEPS})
  if(uses)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/tests/support/ProgramPathsGuard.cpp)
  endif()
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE testsupport_gui)
  else()
    target_link_libraries(${target} PRIVATE testsupport_main)
  endif()
  target_link_libraries(${target} PRIVATE ${name} ${ARG_DEPS})
  pelbo_link_whole(${target} ${name} ${ARG_DEPS})
  pelbo_is_gui(${name} gui)
  if(ARG_GUI)
    set(gui GUI)
  endif()
  pelbo_use_pch(${target} ${gui} TEST)
  add_dependencies(${target} pelbo_xrs)
  set(props LABELS ${name})
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_tests_properties(${name} PROPERTIES ${props})
  else()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
      math(EXPR shown "${index} + 1")
      set(entry ${name}:${shown}/${ARG_SHARDS})
      add_test(NAME ${entry} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      set_tests_properties(${entry} PROPERTIES ${props}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
  endif()
endfunction()

# pelbo_language(<target> <file>...)
# Turns the scanner (.l) and grammar (.y) files of a small language, given relative
# to the current folder, into C++ with tools/langgen at build time and compiles it
# into <target>. base/Address.y gives generated/base/Address.y.cpp and the token
# header generated/base/Address.y.h (include it as "base/Address.y.h").
function(pelbo_language target)
  foreach(file IN LISTS ARGN)
    get_filename_component(source ${file} ABSOLUTE)
    file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${source})
    set(prefix ${CMAKE_BINARY_DIR}/generated/${shown})
    get_filename_component(dir ${prefix} DIRECTORY)
    set(outputs ${prefix}.cpp)
    if(file MATCHES "\\.y$")
      list(APPEND outputs ${prefix}.h)
    endif()
    add_custom_command(OUTPUT ${outputs}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND pelbo_langgen ${source} ${prefix} ${shown}
      DEPENDS pelbo_langgen ${source}
      COMMENT "Generating ${shown}"
      VERBATIM)
    target_sources(${target} PRIVATE ${outputs})
    # Generated tables use the same local names in every language.
    set_source_files_properties(${prefix}.cpp TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
