// The single-file commands: ping, file lists, folder scans, thumbnails, previews, conversions.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "backend/answer_records.hpp"
#include "backend/commands.hpp"
#include "backend/source_images.hpp"
#include "kiv/batch.hpp"
#include "kiv/decode.hpp"
#include "kiv/json.hpp"
#include "kiv/paths.hpp"
#include "kiv/pipeline.hpp"
#include "kiv/version.hpp"

namespace kiv::desktop::backend {

namespace {

CommandError error_of(const PipelineError& e) { return {pipeline_error_message(e)}; }

Answer string_answer(const std::string& text) { return json::quote(text); }

// A conversion reads its input whole before writing, but an output that is the input file
// itself would still replace the user's original with the converted image.
std::optional<CommandError> onto_own_input(const std::string& path, const std::string& output) {
  if (!names_same_file(output, path)) return std::nullopt;
  return error_of(
      PipelineError::invalid_options("the output file is the input file itself: " + output));
}

}  // namespace

Answer ping_core() {
  json::Writer w;
  w.begin_object().key("version").string(kVersion).key("greeting").string("kiv-core is alive ✓");
  w.end_object();
  return w.take();
}

Answer make_files(const std::vector<std::string>& paths) {
  std::vector<FileInfo> files;
  for (const auto& p : paths) {
    if (is_supported_image(p)) files.push_back(file_info(p));
  }
  return file_info_list_response(files);
}

Answer scan_folder(const std::string& path, bool recursive) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A NUL byte would cut the path to another folder.
  const fs::file_status st =
      path.find('\0') == std::string::npos ? fs::status(path, ec) : fs::file_status{};
  if (ec || !fs::exists(st)) return CommandError{"path does not exist: " + path};
  std::vector<std::string> found;
  if (fs::is_directory(st)) {
    found = scan_image_files(path, recursive);
  } else if (is_supported_image(path)) {
    found.push_back(path);
  }
  std::vector<FileInfo> files;
  files.reserve(found.size());
  for (const auto& f : found) {
    // The answer carries paths as text: a name that is not UTF-8 would come back with
    // replacement characters, naming another file or none, so it is not listed.
    if (paths::is_valid_text(f)) files.push_back(file_info(f));
  }
  return file_info_list_response(files);
}

Answer make_thumbnail(const std::string& path, uint32_t max_edge) {
  auto url = file_thumbnail_data_url(path, std::clamp<uint32_t>(max_edge, 64, 1024));
  if (!url) return error_of(url.error());
  return string_answer(*url);
}

Answer preview_pipeline(const std::string& path, const PipelineOptions& pipeline, uint32_t max_edge,
                        SourceImages& sources) {
  auto loaded = sources.load(path, pipeline.auto_orient);
  if (!loaded) return error_of(loaded.error());
  // The preview is made at the full output size, so it shows what the conversion will make;
  // the resize refuses targets above its buffer cap instead of exhausting memory.
  auto made = transform_image(std::move(loaded).value(), pipeline);
  if (!made) return error_of(made.error());
  auto url = thumbnail_data_url(*made, std::clamp<uint32_t>(max_edge, 64, 2048));
  if (!url) return error_of(url.error());
  return string_answer(*url);
}

Answer resize_one(const std::string& path, const std::string& output,
                  const PipelineOptions& pipeline) {
  if (auto refused = onto_own_input(path, output)) return *refused;
  if (auto done = process_one(path, output, pipeline); !done) return error_of(done.error());
  return std::string("null");
}

Answer resize_one_with_stats(const std::string& path, const std::string& output,
                             const PipelineOptions& pipeline) {
  const auto start = std::chrono::steady_clock::now();
  if (auto refused = onto_own_input(path, output)) return *refused;
  ResizeStats stats;
  stats.input_bytes = file_size_or_zero(path);
  if (auto done = process_one(path, output, pipeline); !done) return error_of(done.error());
  stats.output_bytes = file_size_or_zero(output);
  stats.output_path = output;
  stats.elapsed_ms = elapsed_ms_since(start);
  return to_json(stats);
}

}  // namespace kiv::desktop::backend
