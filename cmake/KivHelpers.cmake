# Helpers of the build:
# kiv_add_subfolders: adds the sub-folders of a folder that have a CMakeLists.txt, in name order.
# kiv_folder_library: one static library from the .cpp files of its folder (the library's modules
#   and the desktop's modules are made with it).
# kiv_module: one module of the image pipeline library, gathered into kiv_core.
# kiv_tests: one test program per folder of *_test.cpp files, each file's tests registered with CTest.
include_guard(GLOBAL)

# Adds every sub-folder of the current folder, or of the folder given relative to it, that has a
# CMakeLists.txt, in name order. A macro, so that what a sub-folder sets with PARENT_SCOPE reaches
# the folder that calls it.
macro(kiv_add_subfolders)
  if("${ARGN}" STREQUAL "")
    file(GLOB _kiv_subfolders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  else()
    file(GLOB _kiv_subfolders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${ARGN}/*)
  endif()
  foreach(_kiv_subfolder IN LISTS _kiv_subfolders)
    if(IS_DIRECTORY ${_kiv_subfolder} AND EXISTS ${_kiv_subfolder}/CMakeLists.txt)
      add_subdirectory(${_kiv_subfolder})
    endif()
  endforeach()
endmacro()

# One static library from every .cpp of the current folder (an interface library when there is
# none yet), with `include` as its public headers and `src` folders as private ones.
function(kiv_folder_library name include)
  cmake_parse_arguments(ARG "" "" "PRIVATE_INCLUDES;DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  if(sources)
    add_library(kiv_${name} STATIC ${sources})
    target_link_libraries(kiv_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_include_directories(kiv_${name} PUBLIC ${include} PRIVATE ${ARG_PRIVATE_INCLUDES})
  else()
    add_library(kiv_${name} INTERFACE)
    target_link_libraries(kiv_${name} INTERFACE ${ARG_DEPS})
    target_include_directories(kiv_${name} INTERFACE ${include})
  endif()
endfunction()

# A module of the image pipeline library; kiv_core links every module made here. Its sources see
# the public headers, their own folder (as "<name>/...", and bare names for the folder's own
# files) and, of every library module they link (DEPS and PRIVATE_DEPS), only the headers that
# module names in OFFERS. An include of any other private header fails the build.
#   kiv_module(name [DEPS lib...] [PRIVATE_DEPS lib...] [OFFERS header...])
function(kiv_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;OFFERS" ${ARGN})
  # The module's view of the private headers: a link to its own folder and, in the offered
  # folder of each module, links to just the headers it offers. Made anew at every configure, so
  # a header taken off OFFERS is gone from the view.
  set(own ${KIV_CORE_VIEWS}/own/${name})
  set(offered ${KIV_CORE_VIEWS}/offered/${name})
  file(REMOVE_RECURSE ${own} ${offered})
  file(MAKE_DIRECTORY ${own} ${offered}/${name})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${own}/${name} SYMBOLIC)
  foreach(header IN LISTS ARG_OFFERS)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "kiv_module(${name}) offers ${header}, which is not in its folder")
    endif()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${offered}/${name}/${header} SYMBOLIC)
  endforeach()
  set(views ${own})
  foreach(dep IN LISTS ARG_DEPS ARG_PRIVATE_DEPS)
    if(dep MATCHES "^kiv_(.+)$")
      list(APPEND views ${KIV_CORE_VIEWS}/offered/${CMAKE_MATCH_1})
    endif()
  endforeach()
  kiv_folder_library(${name} ${KIV_CORE_DIR}/include
    DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS}
    PRIVATE_INCLUDES ${views} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY KIV_CORE_MODULES kiv_${name})
endfunction()

# <name>_tests from the *_test.cpp files of the current folder (no program when there is none),
# linked with LIBS and GoogleTest. With PRIVATE_HEADERS the tests also include the private headers
# (the `src` folders) of the library, and in the desktop's folders those of the desktop side too.
function(kiv_tests name)
  cmake_parse_arguments(ARG "PRIVATE_HEADERS" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(ARG_PRIVATE_HEADERS)
    if(DEFINED KIV_DESKTOP_DIR)
      target_include_directories(${name}_tests PRIVATE ${KIV_DESKTOP_DIR}/src)
    endif()
    target_include_directories(${name}_tests PRIVATE ${KIV_CORE_DIR}/src)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KIV_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()
