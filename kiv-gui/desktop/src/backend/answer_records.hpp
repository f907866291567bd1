// The backend's answer records and event payloads, and their compact JSON forms (private).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kiv/desktop/integration.hpp"
#include "kiv/json.hpp"

namespace kiv::desktop::backend {

struct FileInfo {
  std::string path;
  std::string name;
  uint64_t size_bytes = 0;
  std::optional<uint32_t> width;
  std::optional<uint32_t> height;
};

struct ResizeStats {
  uint64_t input_bytes = 0;
  uint64_t output_bytes = 0;
  std::string output_path;
  json::uint128 elapsed_ms = 0;
};

struct BatchItemEvent {
  std::string path;
  uint64_t index = 0;
  uint64_t total = 0;
  std::string status;
  std::optional<uint64_t> input_bytes;
  std::optional<uint64_t> output_bytes;
  std::optional<std::string> output_path;
  std::optional<std::string> error;
};

struct BatchProgress {
  uint64_t done = 0;
  uint64_t total = 0;
  std::string current;
};

struct BatchSummary {
  uint64_t processed = 0;
  uint64_t failed = 0;
  uint64_t skipped = 0;
  json::uint128 elapsed_ms = 0;
  std::vector<std::pair<std::string, std::string>> errors;
};

struct AppDirs {
  std::string config_dir;
  std::string presets_dir;
  std::string log_dir;
};

// The size of the file at path, following links; 0 when it cannot be read.
uint64_t file_size_or_zero(const std::string& path);

// The FileInfo of a path: its size and header dimensions; never fails.
FileInfo file_info(const std::string& path);

std::string file_info_list_response(const std::vector<FileInfo>& files);
std::string to_json(const ResizeStats& stats);
std::string to_json(const BatchItemEvent& event);  // absent keys are left out
std::string to_json(const BatchProgress& progress);
std::string to_json(const BatchSummary& summary);
std::string to_json(const AppDirs& dirs);
std::string to_json(const CliStatus& status);

// Whole milliseconds since start on the monotonic clock.
json::uint128 elapsed_ms_since(std::chrono::steady_clock::time_point start);

}  // namespace kiv::desktop::backend
