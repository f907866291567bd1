# kiv_module: one library per concern of the image pipeline, built from the .cpp files of its folder.
# kiv_tests: one test program per folder of *_test.cpp files, each file's tests registered with CTest.
include_guard(GLOBAL)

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

# A module of the image pipeline library.
function(kiv_module name)
  kiv_folder_library(${name} ${KIV_CORE_DIR}/include
    PRIVATE_INCLUDES ${KIV_CORE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR} ${ARGN})
endfunction()

function(kiv_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KIV_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt.
function(kiv_add_subfolders)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS dirs)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
