// Installing, listing and removing the command-line tool's commands in the tool folder, and
// putting that folder on the user's Path.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "integration/text_rules.hpp"
#include "kiv/desktop/integration.hpp"
#include "kiv/error.hpp"
#include "kiv/file_input.hpp"
#include "kiv/file_output.hpp"
#include "kiv/paths.hpp"
#include "kiv/utf8.hpp"

namespace kiv::desktop {

namespace fs = std::filesystem;

namespace {

PlatformError os_error(const std::error_code& ec) { return {os_error_text(ec.value())}; }

bool has_metadata(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The first of: kiv.exe in the tool folder, beside the running program, in ../release.
std::optional<std::string> find_tool(const Platform& platform, const std::string& bin_dir) {
  std::vector<std::string> candidates = {paths::join(bin_dir, "kiv.exe")};
  if (auto program = platform.folders->program_path()) {
    if (auto dir = paths::parent(*program)) {
      candidates.push_back(paths::join(*dir, "kiv.exe"));
      if (auto up = paths::parent(*dir)) {
        candidates.push_back(paths::join(paths::join(*up, "release"), "kiv.exe"));
      }
    }
  }
  for (const auto& c : candidates) {
    if (has_metadata(c)) return c;
  }
  return std::nullopt;
}

// The installed command's mode: anyone may run it, only its owner may change it, whatever
// the source's bits (a setuid or world-writable source is not copied as such).
constexpr uint32_t kCommandMode = 0755;

// Copies through the library's atomic writer, so a failed copy leaves the old command intact
// and a command that is running can still be replaced. The copy is always made, also when the
// source is the command itself: a link or a hard link at the command's name is replaced by a
// file of its own rather than written through.
PlatformStatus copy_tool(const std::string& source, const std::string& target) {
  const auto failed = [](const std::string& text) { return PlatformError{"복사 실패: " + text}; };
  // Only a regular file of a tool's size is read, so a FIFO or a device at the tool's name
  // never holds the command (and the writing commands behind it), and a read error (a folder, a
  // failing disk) names itself. The user may keep the tool behind a link.
  auto bytes = read_small_file(source, kMaxToolFileBytes, FinalLink::follow);
  if (!bytes) return failed(bytes.error().message);
  const std::string_view text = *bytes;
  if (auto written = write_file_atomically(target, std::vector<uint8_t>(text.begin(), text.end()),
                                           kCommandMode);
      !written) {
    return failed(written.error().message);
  }
  return {};
}

PlatformStatus add_to_user_path(const Platform& platform, const std::string& folder) {
  auto entries = platform.user_path->entries();
  if (!entries) return std::move(entries).error();
  for (const auto& e : *entries) {
    if (integration::ascii_iequal(e, folder)) return {};
  }
  entries->push_back(folder);
  return platform.user_path->set_entries(*entries);
}

}  // namespace

std::string cli_bin_dir(const Platform& platform) {
  std::string profile = platform.folders->profile_dir().value_or(".");
  return paths::join(paths::join(profile, ".kiv"), "bin");
}

CliStatus cli_status(const Platform& platform) {
  CliStatus status;
  const std::string bin = cli_bin_dir(platform);
  std::error_code ec;
  for (fs::directory_iterator it(bin, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    auto ext = paths::extension(name);
    if (!ext || *ext != "exe") continue;
    auto stem = paths::stem(name);
    if (!stem || !kiv::is_valid_utf8(*stem)) continue;
    status.installed.push_back(*stem);
  }
  std::sort(status.installed.begin(), status.installed.end());
  status.bin_dir = integration::lossy_utf8(bin);
  if (auto path = platform.folders->process_path_variable(); path && kiv::is_valid_utf8(*path)) {
    std::string_view rest = *path;
    const char sep = path_list_separator();
    while (true) {
      size_t cut = rest.find(sep);
      std::string_view piece = rest.substr(0, cut);
      if (integration::ascii_iequal(piece, status.bin_dir)) {
        status.on_path = true;
        break;
      }
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  return status;
}

PlatformResult<std::string> cli_install(const Platform& platform, std::string_view name) {
  auto checked = check_command_name(name);
  if (!checked) return std::move(checked).error();
  // Without a profile folder the tool folder would be relative to wherever the program runs,
  // and that relative folder would end up in the user's Path.
  if (!platform.folders->profile_dir()) return PlatformError{std::string(kNoProfileMessage)};
  const std::string bin = cli_bin_dir(platform);
  auto source = find_tool(platform, bin);
  if (!source) return PlatformError{std::string(kToolNotFoundMessage)};
  std::error_code ec;
  fs::create_directories(bin, ec);
  if (ec) return os_error(ec);
  const std::string target = paths::join(bin, *checked + ".exe");
  if (auto copied = copy_tool(*source, target); !copied) return std::move(copied).error();
  if (auto added = add_to_user_path(platform, bin); !added) return std::move(added).error();
  return target;
}

PlatformStatus cli_uninstall(const Platform& platform, std::string_view name) {
  auto checked = check_command_name(name);
  if (!checked) return std::move(checked).error();
  const std::string target = paths::join(cli_bin_dir(platform), *checked + ".exe");
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(target, ec))) return {};
  fs::remove(target, ec);
  if (ec) return os_error(ec);
  return {};
}

}  // namespace kiv::desktop
