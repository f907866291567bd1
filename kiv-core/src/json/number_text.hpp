// Number texts shared by the writer and the reading errors: shortest digits laid out plainly
// or with an exponent, and number tokens converted to double and f32.
#pragma once

#include <string>
#include <string_view>

namespace kiv::json::detail {

// The f32 writing rule: the fewest digits that read back as the same f32; plain notation
// (with at least one digit on each side of the point) when the decimal exponent of the first
// significant digit lies in -6..12, else d[.ddd]e+X / d[.ddd]e-X; non-finite as "null".
std::string f32_text(float v);

// The shortest digits of a double that read back as the same double, always in plain
// notation, ".0" added to a whole value: 800.0, 0.00000015, -0.0; "inf", "-inf", "NaN".
std::string double_plain_text(double v);

// A JSON number token as the nearest double / nearest f32. A token beyond the type's range
// becomes an infinity of its sign; one too small for it becomes a zero of its sign.
double token_to_double(std::string_view token);
float token_to_float(std::string_view token);

}  // namespace kiv::json::detail
