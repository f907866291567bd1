# Turns a font file into a C++ source that holds its bytes (run with cmake -P at build time).
# In: INPUT (the font file), OUTPUT (the .cpp to write).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} at build time; do not edit.\n"
  "#include <cstddef>\n\n"
  "namespace kiv::effects::detail {\n"
  "extern const unsigned char kEmbeddedFont[];\n"
  "extern const std::size_t kEmbeddedFontSize;\n"
  "alignas(16) const unsigned char kEmbeddedFont[${size}] = {\n${bytes}\n};\n"
  "const std::size_t kEmbeddedFontSize = ${size};\n"
  "}  // namespace kiv::effects::detail\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
