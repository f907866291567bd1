// The answer records and event payloads written as compact JSON, each declared once as a
// table of keys (the library's key-table writer).
#include "backend/answer_records.hpp"

#include <filesystem>

#include "kiv/decode.hpp"
#include "kiv/json_records.hpp"
#include "kiv/paths.hpp"

namespace kiv::desktop::backend {

// Any failure to measure gives 0, so a missing, unreadable or empty file all read as 0 bytes.
uint64_t file_size_or_zero(const std::string& path) {
  // The system would cut a path at a NUL byte and measure another file.
  if (path.find('\0') != std::string::npos) return 0;
  std::error_code ec;
  // The error_code overload reports failure through ec instead of throwing, which keeps this
  // function from throwing on a bad path.
  auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// Each part falls back on its own: name is empty when the path has no file name, and width and
// height stay unset when the header cannot be read, while path and size are still filled.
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

const json::Key<FileInfo> file_info_keys[] = {
    KIV_KEY(FileInfo, path),  KIV_KEY(FileInfo, name),   KIV_KEY(FileInfo, size_bytes),
    KIV_KEY(FileInfo, width), KIV_KEY(FileInfo, height),
};

const json::Key<ResizeStats> resize_stats_keys[] = {
    KIV_KEY(ResizeStats, input_bytes),
    KIV_KEY(ResizeStats, output_bytes),
    KIV_KEY(ResizeStats, output_path),
    KIV_KEY(ResizeStats, elapsed_ms),
};

// The four optional fields use the IF_SET form, so an unset one leaves its key out. For example,
// the start event carries input_bytes and output_path but no output_bytes or error.
const json::Key<BatchItemEvent> batch_item_keys[] = {
    KIV_KEY(BatchItemEvent, path),
    KIV_KEY(BatchItemEvent, index),
    KIV_KEY(BatchItemEvent, total),
    KIV_KEY(BatchItemEvent, status),
    KIV_KEY_IF_SET(BatchItemEvent, input_bytes),
    KIV_KEY_IF_SET(BatchItemEvent, output_bytes),
    KIV_KEY_IF_SET(BatchItemEvent, output_path),
    KIV_KEY_IF_SET(BatchItemEvent, error),
};

const json::Key<BatchProgress> batch_progress_keys[] = {
    KIV_KEY(BatchProgress, done),
    KIV_KEY(BatchProgress, total),
    KIV_KEY(BatchProgress, current),
};

const json::Key<BatchSummary> batch_summary_keys[] = {
    KIV_KEY(BatchSummary, processed), KIV_KEY(BatchSummary, failed),
    KIV_KEY(BatchSummary, skipped),   KIV_KEY(BatchSummary, elapsed_ms),
    KIV_KEY(BatchSummary, errors),
};

const json::Key<AppDirs> app_dirs_keys[] = {
    KIV_KEY(AppDirs, config_dir),
    KIV_KEY(AppDirs, presets_dir),
    KIV_KEY(AppDirs, log_dir),
};

const json::Key<CliStatus> cli_status_keys[] = {
    KIV_KEY(CliStatus, installed),
    KIV_KEY(CliStatus, bin_dir),
    KIV_KEY(CliStatus, on_path),
};

// rec as a compact object, its keys in table order.
template <class R, class Keys>
std::string object_text(const R& rec, const Keys& keys) {
  // One writer per record; the template keeps each to_json below to a single pairing of a record
  // type with its key table.
  json::Writer w;
  json::write_object<R>(w, rec, keys);
  return w.take();
}

}  // namespace

// Writes one object per file, in the vector's order, inside a single array. An empty vector gives
// an empty array.
std::string file_info_list_response(const std::vector<FileInfo>& files) {
  json::Writer w;
  w.begin_array();
  for (const auto& f : files) json::write_object<FileInfo>(w, f, file_info_keys);
  w.end_array();
  return w.take();
}

// Each overload pairs its record with the matching table above, so adding a field means adding its
// key there.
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
