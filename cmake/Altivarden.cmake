set(ALTIVARDEN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# With Ninja, a target's moc step reruns only when a file it saw last time changes, so a header added to the folder
# would not be moc'ed in an existing build (a missing vtable at link time). When the folder's file list changes,
# the step's stamp goes, and the step runs again.
function(altivarden_autogen_follows target sources)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    string(REPLACE ";" "\n" content "${sources}\n")
    set(old "")
    if(EXISTS ${list_file})
        file(READ ${list_file} old)
    endif()
    if(NOT old STREQUAL content)
        file(WRITE ${list_file} "${content}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

# Each library's include root: a folder of the build holding one link, named after the source folder, to that
# folder (or, with FILES, a folder of links to those headers alone). A target sees `#include "kit/Theme.h"` only when
# it links altivarden_kit, directly or through a library that does, so that an include the layering forbids fails to
# build. What no root offers, the forbidden tree beneath them all answers with an #error saying why.
set(ALTIVARDEN_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)
function(altivarden_include_root target scope folder)
    cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
    set(root ${ALTIVARDEN_INCLUDE_ROOTS}/${target})
    set(source ${CMAKE_SOURCE_DIR}/src/${folder})
    if(ARG_FILES)
        file(MAKE_DIRECTORY ${root}/${folder})
        foreach(header IN LISTS ARG_FILES)
            if(NOT IS_SYMLINK ${root}/${folder}/${header})
                file(CREATE_LINK ${source}/${header} ${root}/${folder}/${header} SYMBOLIC)
            endif()
        endforeach()
    elseif(NOT IS_SYMLINK ${root}/${folder})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
endfunction()

# The layering: a library links only libraries on floors below its own (ALTIVARDEN_FLOOR_<folder>, src/CMakeLists.txt).
function(altivarden_check_floors name deps)
    set(floor ${ALTIVARDEN_FLOOR_${name}})
    foreach(dep IN LISTS deps)
        if(NOT dep MATCHES "^altivarden_(.+)$")
            continue()
        endif()
        set(dep_floor ${ALTIVARDEN_FLOOR_${CMAKE_MATCH_1}})
        if(dep_floor STREQUAL "" OR floor STREQUAL "" OR NOT dep_floor LESS floor)
            message(FATAL_ERROR "altivarden_${name} (floor ${floor}) may not link ${dep} (floor ${dep_floor}): a "
                                "library links only libraries on floors below its own (src/CMakeLists.txt)")
        endif()
    endforeach()
endfunction()

# One static library per folder under src/, named altivarden_<folder>; its sources are the folder's files. DEPS: the
# folders it includes (altivarden_<folder>, each on a lower floor) and what else it links; a folder links exactly the
# folders it includes.
function(altivarden_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    altivarden_check_floors(${name} "${ARG_DEPS}")
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
    list(FILTER sources INCLUDE REGEX ".*\\.(cpp|h|qrc)$")
    add_library(altivarden_${name} STATIC ${sources})
    altivarden_include_root(altivarden_${name} PUBLIC ${name})
    target_link_libraries(altivarden_${name} PUBLIC ${ARG_DEPS})
    altivarden_autogen_follows(altivarden_${name} "${sources}")
endfunction()

# Test executables of one folder: tests/<folder>/*.cpp become <folder>_tests. Files under
# tests/<folder>/x11/ need a display (OpenGL, WebEngine) and become <folder>_x11_tests (label
# <folder>-x11); files under tests/<folder>/keyring/ need the Secret Service and become
# <folder>_keyring_tests (label <folder>-keyring). DIR: the folder, when it is not the current one. SERIAL: suites
# that play real video against a deadline, which run alone so that the others' load cannot starve them.
# Each GoogleTest suite is one CTest test, <executable>:<suite> (cmake/TestSuites.cmake).
function(altivarden_tests folder)
    cmake_parse_arguments(ARG "" "DIR" "DEPS;SERIAL" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    foreach(kind IN ITEMS plain x11 keyring)
        if(kind STREQUAL "plain")
            set(dir ${ARG_DIR})
            set(target ${folder}_tests)
            set(labels ${folder})
            set(env "QT_QPA_PLATFORM=offscreen")
            set(launcher "")
        else()
            set(dir ${ARG_DIR}/${kind})
            set(target ${folder}_${kind}_tests)
            # "ctest -L" matches labels as regular expressions, so "-L platform" and "-L keyring" both select
            # "platform-keyring".
            set(labels "${folder}-${kind}")
            if(kind STREQUAL "x11")
                set(env "QT_QPA_PLATFORM=xcb")
                # Each on a display of its own, so that tests running side by side never take each other's focus.
                set(launcher ${CMAKE_SOURCE_DIR}/tests/support/own-display)
            else()
                set(env "QT_QPA_PLATFORM=offscreen")
                set(launcher "")
            endif()
        endif()
        file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
        if(NOT sources)
            continue()
        endif()
        add_executable(${target} ${sources})
        altivarden_autogen_follows(${target} "${sources}")
        target_link_libraries(${target} PRIVATE altivarden_testsupport ${ARG_DEPS})

        set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
        file(GENERATE OUTPUT ${include_file} CONTENT
"set(_exe [==[$<TARGET_FILE:${target}>]==])
set(_target [==[${target}]==])
set(_labels [==[${labels}]==])
set(_env [==[${env}]==])
set(_serial [==[${ARG_SERIAL}]==])
set(_launcher [==[${launcher}]==])
set(_workdir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(_listing [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(_cmake [==[${CMAKE_COMMAND}]==])
set(_self [==[${include_file}]==])
include([==[${ALTIVARDEN_CMAKE_DIR}/TestSuites.cmake]==])
")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
    endforeach()
endfunction()

# The forbidden tree: a stub for every header under src/, searched after every include root (-idirafter), so that an
# include of a folder the target does not link stops the build with the reason instead of "No such file".
file(GLOB altivarden_all_headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*/*.h)
set(altivarden_forbidden ${ALTIVARDEN_INCLUDE_ROOTS}/forbidden)
foreach(header IN LISTS altivarden_all_headers)
    if(NOT EXISTS ${altivarden_forbidden}/${header})
        string(REGEX REPLACE "/.*" "" folder ${header})
        file(WRITE ${altivarden_forbidden}/${header}
             "#error \"${header}: this target does not link altivarden_${folder}. A library includes only the folders "
             "it links, and links only folders on floors below its own (src/CMakeLists.txt); a test or benchmark "
             "links what it includes.\"\n")
    endif()
endforeach()
add_compile_options(-idirafter ${altivarden_forbidden})
