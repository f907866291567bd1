// The command-line tool set-up, the folder context menu and revealing files: the bodies of the
// seven operating-system commands, written against the platform services.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/desktop/platform.hpp"

namespace kiv::desktop {

struct CliStatus {
  std::vector<std::string> installed;  // command names, sorted by bytes
  std::string bin_dir;
  bool on_path = false;
};

// The tool folder: the profile folder joined with ".kiv" and "bin" ("." for a missing profile).
std::string cli_bin_dir(const Platform& platform);

CliStatus cli_status(const Platform& platform);
// The installed file's path, or the error text.
PlatformResult<std::string> cli_install(const Platform& platform, std::string_view name);
PlatformStatus cli_uninstall(const Platform& platform, std::string_view name);

bool context_menu_status(const Platform& platform);
PlatformStatus context_menu_install(const Platform& platform);
PlatformStatus context_menu_uninstall(const Platform& platform);

PlatformStatus reveal_in_explorer(const Platform& platform, const std::string& path);

// Texts shared with the tests.
inline constexpr std::string_view kEmptyNameMessage = "이름이 비어 있습니다";
inline constexpr std::string_view kBadNameMessage = "이름은 영문/숫자/-/_ 만 사용할 수 있습니다";
inline constexpr std::string_view kToolNotFoundMessage =
    "kiv.exe를 찾을 수 없습니다. 먼저 CLI 도구를 빌드하거나 kiv.exe를 ~/.kiv/bin/ 폴더에 직접 "
    "넣어 주세요.";
inline constexpr std::string_view kToolMissingForMenuMessage =
    "kiv.exe가 ~/.kiv/bin/에 없습니다. 먼저 'CLI 통합' 탭에서 'kiv' 명령어를 등록해 주세요.";
inline constexpr std::string_view kNoProfileMessage = "사용자 프로필 폴더를 찾을 수 없습니다";

// The largest tool file that is copied: far above any build of the tool, and a bound on what a
// file planted at its name can make the copy read.
inline constexpr uint64_t kMaxToolFileBytes = uint64_t{256} << 20;

// The registry keys of the context menu (under HKCU).
inline constexpr std::string_view kFolderMenuKey = "Software\\Classes\\Directory\\shell\\kiv";
inline constexpr std::string_view kBackgroundMenuKey =
    "Software\\Classes\\Directory\\Background\\shell\\kiv";

struct MenuEntry {
  std::string_view key;
  std::string_view label;
  std::string_view arguments;
};
inline constexpr MenuEntry kMenuEntries[] = {
    {"01quick", "빠른 압축 (가로 1920px, q85)", "-w 1920 -q 85"},
    {"02insta", "인스타 정사각 (1080x1080)", "--preset insta"},
    {"03web", "웹 최적화 (긴변 1920)", "--preset web -r"},
    {"04thumb", "썸네일 400x400 (라운드)", "--preset thumb"},
};
inline constexpr std::string_view kMenuLabel = "kiv로 처리";

// The command line a menu entry runs: "<exe>" <arguments> "<placeholder>".
std::string menu_command_line(std::string_view exe, const MenuEntry& entry,
                              std::string_view placeholder);

// The name rule: the trimmed name, or the error text.
PlatformResult<std::string> check_command_name(std::string_view name);

// Windows: the PowerShell scripts. Values are never pasted into the script text: the scripts read
// the tool folder from $env:KIV_BIN_DIR and the tool's path from $env:KIV_EXE.
std::string add_to_user_path_script();
std::string context_menu_install_script();
std::string context_menu_uninstall_script();
std::string context_menu_status_script();
// Windows: how a finished PowerShell run becomes the result: not started -> "PowerShell 실행
// 실패: {}"; exit code != 0 -> the trimmed error stream; else the trimmed output.
struct ProcessOutcome {
  bool started = false;
  std::string start_error;  // the operating system's text when not started
  int exit_code = 0;
  std::string out;
  std::string err;
};
PlatformResult<std::string> powershell_result(const ProcessOutcome& outcome);
// Windows: true when the Test-Path script succeeded and printed "true" in any letter case.
bool test_path_output_is_true(const PlatformResult<std::string>& result);
// Windows: the one argument given to explorer, or nothing for a path holding a double quote.
std::optional<std::string> explorer_argument(std::string_view path, bool is_folder);

}  // namespace kiv::desktop
