# Compiles one include at a time with a module's own include folders and checks that it compiles,
# or that the compiler cannot find the header. Rows: module, header, expected outcome.
set(rows
  # Declared and offered: base offers its row loops to every module that links it.
  "color|base/parallel_rows.hpp|compiles"
  # A module not declared: color does not link decode.
  "color|decode/png_rgba.hpp|refused"
  # Declared but not offered: decode keeps its reader to itself.
  "compression|decode/reader.hpp|refused"
  "compression|encode/encode_common.hpp|refused"
  # What decode and encode offer the PNG optimiser.
  "compression|decode/png_rgba.hpp|compiles"
  "compression|encode/png_format.hpp|compiles"
  # The module's own folder, under its name.
  "compression|compression/png_chunks.hpp|compiles")

file(MAKE_DIRECTORY ${WORK_DIR})
set(failures "")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 module)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  file(STRINGS ${INCLUDES_DIR}/includes-${module}.txt dirs)
  set(flags "")
  foreach(dir IN LISTS dirs)
    list(APPEND flags "-I${dir}")
  endforeach()
  string(MAKE_C_IDENTIFIER "${module}_${header}" stem)
  set(probe ${WORK_DIR}/${stem}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${probe}
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  if(status EQUAL 0)
    set(outcome compiles)
  elseif(errors MATCHES "${header}: No such file or directory")
    set(outcome refused)
  else()
    set(outcome "failed otherwise:\n${errors}")
  endif()
  if(NOT outcome STREQUAL expected)
    string(APPEND failures "${module} including ${header}: expected ${expected}, ${outcome}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
