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

# A module of the image pipeline library; kiv_core links every module made here.
function(kiv_module name)
  kiv_folder_library(${name} ${KIV_CORE_DIR}/include
    PRIVATE_INCLUDES ${KIV_CORE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR} ${ARGN})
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
