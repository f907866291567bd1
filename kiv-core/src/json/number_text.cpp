// Number texts: shortest round-trip digits through std::to_chars, laid out by our own rules.
#include "json/number_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace kiv::json::detail {
namespace {

// A number's sign, its digit string and the power of ten of its first digit. For example, -1.5e-07
// becomes negative, "15" and -7.
struct Digits {
  bool negative = false;
  std::string digits;  // significant digits, no point, at least one
  int exponent = 0;    // decimal exponent of the first digit
};

// Splits the scientific form that to_chars writes ("-1.5e-07") into its parts.
Digits split_scientific(std::string_view s) {
  Digits d;
  size_t i = 0;
  if (i < s.size() && s[i] == '-') {
    d.negative = true;
    ++i;
  }
  // Every character before the 'e' except the point is a digit, so "1.5" yields "15".
  while (i < s.size() && s[i] != 'e') {
    if (s[i] != '.') d.digits.push_back(s[i]);
    ++i;
  }
  if (i < s.size()) {
    ++i;
    bool neg_exp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      neg_exp = s[i] == '-';
      ++i;
    }
    int e = 0;
    // Reads the exponent's digits, including leading zeros as in "e-07". With no digits, e stays
    // 0.
    std::from_chars(s.data() + i, s.data() + s.size(), e);
    d.exponent = neg_exp ? -e : e;
  }
  // Keeps the invariant that digits holds at least one character, which with_exponent's digits[0]
  // relies on.
  if (d.digits.empty()) d.digits.push_back('0');
  return d;
}

template <class F>
Digits shortest(F v) {
  char buf[64];
  // 64 bytes is more than the longest scientific text of any float or double.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return split_scientific(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// Places the point by the exponent. "8" with exponent 2 pads to "800.0". "15" with exponent 0
// splits to "1.5". "15" with exponent -7 gives "0." plus 6 zeros plus "15", that is 0.00000015.
std::string plain(const Digits& d) {
  std::string out = d.negative ? "-" : "";
  const std::string& g = d.digits;
  if (d.exponent >= 0) {
    size_t int_len = static_cast<size_t>(d.exponent) + 1;
    if (g.size() <= int_len) {
      out += g;
      out.append(int_len - g.size(), '0');
      out += ".0";
    } else {
      out += g.substr(0, int_len);
      out += '.';
      out += g.substr(int_len);
    }
  } else {
    out += "0.";
    out.append(static_cast<size_t>(-d.exponent - 1), '0');
    out += g;
  }
  return out;
}

// Writes one digit before the point and the exponent with no leading zeros. "15" with exponent -7
// gives "1.5e-7", and "1" with exponent 13 gives "1e+13".
std::string with_exponent(const Digits& d) {
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += d.exponent < 0 ? "e-" : "e+";
  out += std::to_string(d.exponent < 0 ? -d.exponent : d.exponent);
  return out;
}

// The decimal exponent of the first significant digit of a JSON number token (one that is
// zero gives a very small value), used to tell overflow from underflow.
long long token_magnitude(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  long long int_digits = 0;
  long long leading_frac_zeros = 0;
  bool seen_nonzero = false;
  // Integer digits are counted from the first non-zero one, so "0012.5" has 2.
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    if (t[i] != '0' || seen_nonzero) {
      seen_nonzero = true;
      ++int_digits;
    }
  }
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      if (!seen_nonzero) {
        if (t[i] == '0') {
          ++leading_frac_zeros;
        } else {
          seen_nonzero = true;
        }
      }
    }
  }
  // A token whose digits are all zero returns the smallest value, so it always counts as
  // underflow.
  if (!seen_nonzero) return std::numeric_limits<long long>::min();
  long long exp = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      neg = t[i] == '-';
      ++i;
    }
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      // The cap stops a huge exponent from overflowing long long. Its size stays far beyond any
      // float or double range.
      if (exp < 1'000'000'000) exp = exp * 10 + (t[i] - '0');
    }
    if (neg) exp = -exp;
  }
  // "123e5" gives 2 + 5 = 7. "0.00045" has 3 leading fractional zeros, so its first digit is at
  // -4.
  long long first = int_digits > 0 ? int_digits - 1 : -(leading_frac_zeros + 1);
  return first + exp;
}

template <class F>
F token_to(std::string_view token) {
  F v{};
  const char* begin = token.data();
  const char* end = token.data() + token.size();
  auto r = std::from_chars(begin, end, v, std::chars_format::general);
  bool negative = !token.empty() && token[0] == '-';
  // from_chars reports both too large and too small as out of range. The token's magnitude tells
  // the two apart. The sign is reapplied, so "-1e-400" gives -0.0.
  if (r.ec == std::errc::result_out_of_range) {
    if (token_magnitude(token) > 0) {
      v = std::numeric_limits<F>::infinity();
    } else {
      v = F(0);
    }
    return negative ? -v : v;
  }
  // Any other parse failure, such as a token that is not a number, yields zero.
  if (r.ec != std::errc()) return F(0);
  return v;
}

}  // namespace

std::string f32_text(float v) {
  if (!std::isfinite(v)) return "null";
  Digits d = shortest(v);
  // A zero of either sign is laid out with exponent 0, giving "0.0" or "-0.0".
  if (v == 0.0f) d.exponent = 0;
  // For example, 0.000001f stays plain, while 1e-7f becomes "1e-7" and 1e13f becomes "1e+13".
  if (d.exponent >= -6 && d.exponent <= 12) return plain(d);
  return with_exponent(d);
}

std::string double_plain_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  Digits d = shortest(v);
  if (v == 0.0) d.exponent = 0;
  return plain(d);
}

double token_to_double(std::string_view token) { return token_to<double>(token); }
float token_to_float(std::string_view token) { return token_to<float>(token); }

}  // namespace kiv::json::detail
