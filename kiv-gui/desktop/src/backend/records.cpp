// The answer records and event payloads written as compact JSON.
#include "backend/records.hpp"

#include <filesystem>

#include "kiv/decode.hpp"
#include "kiv/paths.hpp"

namespace kiv::desktop {

// The file's size in bytes, or 0 when it cannot be measured (a missing file, a directory, any
// other error), so one bad entry never fails a whole listing.
uint64_t file_size_or_zero(const std::string& path) {
  // The system would cut a path at a NUL byte and measure another file.
  if (path.find('\0') != std::string::npos) return 0;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // The error_code overload reports failure through ec instead of throwing.
  return ec ? 0 : size;
}

// The name is empty when paths::file_name gives none, the size is 0 when unmeasurable, and width
// and height keep the FileInfo defaults when read_image_size yields no dimensions.
FileInfo file_info(const std::string& path) {
  FileInfo info;
  info.path = path;
  info.name = paths::file_name(path).value_or("");
  info.size_bytes = file_size_or_zero(path);
  if (auto dims = read_image_size(path)) {
    info.width = dims->first;
    info.height = dims->second;
  }
  return info;
}

// Shared by ResizeStats and BatchSummary so both write the key under the same name and as a
// 128-bit unsigned value.
void write_elapsed_ms(json::Writer& w, json::uint128 elapsed_ms) {
  w.key("elapsed_ms").u128(elapsed_ms);
}

// Whole milliseconds from start to now, truncated (1999 µs gives 1). A start later than now gives
// 0 instead of a negative count, which the cast to an unsigned type would turn into a huge number.
json::uint128 elapsed_ms_since(std::chrono::steady_clock::time_point start) {
  auto now = std::chrono::steady_clock::now();
  if (now < start) return 0;
  return static_cast<json::uint128>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

namespace {

// The value or JSON null, so the key is always present, unlike the optional fields of
// BatchItemEvent, which are left out when unset.
template <class T>
void optional_u32(json::Writer& w, const std::optional<T>& v) {
  if (v) w.unsigned_integer(*v); else w.null();
}

}  // namespace

// One object per file, in the vector's order; an empty vector gives an empty array.
std::string file_info_list_response(const std::vector<FileInfo>& files) {
  json::Writer w;
  w.begin_array();
  for (const auto& f : files) {
    w.begin_object();
    w.key("path").string(f.path);
    w.key("name").string(f.name);
    w.key("size_bytes").unsigned_integer(f.size_bytes);
    w.key("width");
    optional_u32(w, f.width);
    w.key("height");
    optional_u32(w, f.height);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

std::string to_json(const ResizeStats& s) {
  json::Writer w;
  w.begin_object();
  w.key("input_bytes").unsigned_integer(s.input_bytes);
  w.key("output_bytes").unsigned_integer(s.output_bytes);
  w.key("output_path").string(s.output_path);
  write_elapsed_ms(w, s.elapsed_ms);
  w.end_object();
  return w.take();
}

// Unset optional fields are omitted entirely rather than written as null.
std::string to_json(const BatchItemEvent& e) {
  json::Writer w;
  w.begin_object();
  w.key("path").string(e.path);
  w.key("index").unsigned_integer(e.index);
  w.key("total").unsigned_integer(e.total);
  w.key("status").string(e.status);
  if (e.input_bytes) w.key("input_bytes").unsigned_integer(*e.input_bytes);
  if (e.output_bytes) w.key("output_bytes").unsigned_integer(*e.output_bytes);
  if (e.output_path) w.key("output_path").string(*e.output_path);
  if (e.error) w.key("error").string(*e.error);
  w.end_object();
  return w.take();
}

std::string to_json(const BatchProgress& p) {
  json::Writer w;
  w.begin_object();
  w.key("done").unsigned_integer(p.done);
  w.key("total").unsigned_integer(p.total);
  w.key("current").string(p.current);
  w.end_object();
  return w.take();
}

// Each error is a two-element array [path, error], in the order of s.errors.
std::string to_json(const BatchSummary& s) {
  json::Writer w;
  w.begin_object();
  w.key("processed").unsigned_integer(s.processed);
  w.key("failed").unsigned_integer(s.failed);
  w.key("skipped").unsigned_integer(s.skipped);
  write_elapsed_ms(w, s.elapsed_ms);
  w.key("errors").begin_array();
  for (const auto& [path, error] : s.errors) {
    w.begin_array().string(path).string(error).end_array();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

std::string to_json(const AppDirs& d) {
  json::Writer w;
  w.begin_object();
  w.key("config_dir").string(d.config_dir);
  w.key("presets_dir").string(d.presets_dir);
  w.key("log_dir").string(d.log_dir);
  w.end_object();
  return w.take();
}

std::string to_json(const CliStatus& s) {
  json::Writer w;
  w.begin_object();
  w.key("installed").begin_array();
  for (const auto& name : s.installed) w.string(name);
  w.end_array();
  w.key("bin_dir").string(s.bin_dir);
  w.key("on_path").boolean(s.on_path);
  w.end_object();
  return w.take();
}

}  // namespace kiv::desktop
