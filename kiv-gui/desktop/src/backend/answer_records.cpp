// The answer records and event payloads written as compact JSON, each declared once as a
// table of keys.
#include "backend/answer_records.hpp"

#include <filesystem>
#include <span>
#include <string_view>

#include "kiv/decode.hpp"
#include "kiv/paths.hpp"

namespace kiv::desktop::backend {

uint64_t file_size_or_zero(const std::string& path) {
  // The system would cut a path at a NUL byte and measure another file.
  if (path.find('\0') != std::string::npos) return 0;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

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

json::uint128 elapsed_ms_since(std::chrono::steady_clock::time_point start) {
  auto now = std::chrono::steady_clock::now();
  if (now < start) return 0;
  return static_cast<json::uint128>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

namespace {

// The writers of the keys' values, chosen by the member's type.
void put(json::Writer& w, bool v) { w.boolean(v); }
void put(json::Writer& w, uint32_t v) { w.unsigned_integer(v); }
void put(json::Writer& w, uint64_t v) { w.unsigned_integer(v); }
void put(json::Writer& w, json::uint128 v) { w.u128(v); }
void put(json::Writer& w, const std::string& v) { w.string(v); }
void put(json::Writer& w, const std::vector<std::string>& list) {
  w.begin_array();
  for (const auto& item : list) w.string(item);
  w.end_array();
}
void put(json::Writer& w, const std::vector<std::pair<std::string, std::string>>& pairs) {
  w.begin_array();
  for (const auto& [first, second] : pairs) {
    w.begin_array().string(first).string(second).end_array();
  }
  w.end_array();
}
template <class T>
void put(json::Writer& w, const std::optional<T>& v) {
  if (v) {
    put(w, *v);
  } else {
    w.null();
  }
}

// One key of an answer record: its name (the member's C++ name), the writer of its value,
// and whether it is written (always, where `written` is none).
template <class R>
struct Key {
  std::string_view name;
  void (*write)(json::Writer&, const R&);
  bool (*written)(const R&);
};

// clang-format off
#define KIV_KEY(R, member) \
  Key<R>{#member, [](json::Writer& w, const R& r) { put(w, r.member); }, nullptr}
// An optional member whose key is left out when it holds no value.
#define KIV_KEY_IF_SET(R, member) \
  Key<R>{#member, [](json::Writer& w, const R& r) { put(w, *r.member); }, \
         [](const R& r) { return r.member.has_value(); }}
// clang-format on

const Key<FileInfo> file_info_keys[] = {
    KIV_KEY(FileInfo, path),  KIV_KEY(FileInfo, name),   KIV_KEY(FileInfo, size_bytes),
    KIV_KEY(FileInfo, width), KIV_KEY(FileInfo, height),
};

const Key<ResizeStats> resize_stats_keys[] = {
    KIV_KEY(ResizeStats, input_bytes),
    KIV_KEY(ResizeStats, output_bytes),
    KIV_KEY(ResizeStats, output_path),
    KIV_KEY(ResizeStats, elapsed_ms),
};

const Key<BatchItemEvent> batch_item_keys[] = {
    KIV_KEY(BatchItemEvent, path),
    KIV_KEY(BatchItemEvent, index),
    KIV_KEY(BatchItemEvent, total),
    KIV_KEY(BatchItemEvent, status),
    KIV_KEY_IF_SET(BatchItemEvent, input_bytes),
    KIV_KEY_IF_SET(BatchItemEvent, output_bytes),
    KIV_KEY_IF_SET(BatchItemEvent, output_path),
    KIV_KEY_IF_SET(BatchItemEvent, error),
};

const Key<BatchProgress> batch_progress_keys[] = {
    KIV_KEY(BatchProgress, done),
    KIV_KEY(BatchProgress, total),
    KIV_KEY(BatchProgress, current),
};

const Key<BatchSummary> batch_summary_keys[] = {
    KIV_KEY(BatchSummary, processed), KIV_KEY(BatchSummary, failed),
    KIV_KEY(BatchSummary, skipped),   KIV_KEY(BatchSummary, elapsed_ms),
    KIV_KEY(BatchSummary, errors),
};

const Key<AppDirs> app_dirs_keys[] = {
    KIV_KEY(AppDirs, config_dir),
    KIV_KEY(AppDirs, presets_dir),
    KIV_KEY(AppDirs, log_dir),
};

const Key<CliStatus> cli_status_keys[] = {
    KIV_KEY(CliStatus, installed),
    KIV_KEY(CliStatus, bin_dir),
    KIV_KEY(CliStatus, on_path),
};

#undef KIV_KEY
#undef KIV_KEY_IF_SET

// Writes rec as an object, its keys in table order.
template <class R>
void write_object(json::Writer& w, const R& rec, std::span<const Key<R>> keys) {
  w.begin_object();
  for (const Key<R>& k : keys) {
    if (k.written && !k.written(rec)) continue;
    w.key(k.name);
    k.write(w, rec);
  }
  w.end_object();
}

template <class R>
std::string object_text(const R& rec, std::span<const Key<R>> keys) {
  json::Writer w;
  write_object(w, rec, keys);
  return w.take();
}

}  // namespace

std::string file_info_list_response(const std::vector<FileInfo>& files) {
  json::Writer w;
  w.begin_array();
  for (const auto& f : files) write_object<FileInfo>(w, f, file_info_keys);
  w.end_array();
  return w.take();
}

std::string to_json(const ResizeStats& s) { return object_text<ResizeStats>(s, resize_stats_keys); }
std::string to_json(const BatchItemEvent& e) {
  return object_text<BatchItemEvent>(e, batch_item_keys);
}
std::string to_json(const BatchProgress& p) {
  return object_text<BatchProgress>(p, batch_progress_keys);
}
std::string to_json(const BatchSummary& s) {
  return object_text<BatchSummary>(s, batch_summary_keys);
}
std::string to_json(const AppDirs& d) { return object_text<AppDirs>(d, app_dirs_keys); }
std::string to_json(const CliStatus& s) { return object_text<CliStatus>(s, cli_status_keys); }

}  // namespace kiv::desktop::backend
