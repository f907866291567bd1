// The PowerShell scripts and the explorer argument of the Windows services, built as text.
// Values are handed to the child in environment variables, never pasted into the script.
#include "integration/text_rules.hpp"
#include "kiv/desktop/integration.hpp"

namespace kiv::desktop {

// The folder comes from KIV_BIN_DIR; it is appended to the user-scope Path only when no
// ';'-separated entry equals it (PowerShell -eq ignores case for strings), and an empty Path
// becomes the bare folder.
std::string add_to_user_path_script() {
  return "$ErrorActionPreference = 'Stop'\n"
         "$dir = $env:KIV_BIN_DIR\n"
         "$old = [Environment]::GetEnvironmentVariable('Path', 'User')\n"
         "$parts = if ($old) { $old -split ';' } else { @() }\n"
         "if (-not ($parts | Where-Object { $_ -eq $dir })) {\n"
         "  $new = if ([string]::IsNullOrEmpty($old)) { $dir } else { $old + ';' + $dir }\n"
         "  [Environment]::SetEnvironmentVariable('Path', $new, 'User')\n"
         "}\n";
}

std::string context_menu_install_script() {
  // Stop at the first failure, so a script that fails part-way ends with a non-zero exit code.
  std::string s = "$ErrorActionPreference = 'Stop'\n$exe = $env:KIV_EXE\n";
  for (std::string_view root : {kFolderMenuKey, kBackgroundMenuKey}) {
    // The key names and labels are pasted between single quotes; only the program path travels
    // through the environment as $exe.
    const std::string key = "HKCU:\\" + std::string(root);
    const std::string placeholder = key.find("Background") != std::string::npos ? "%V" : "%1";
    s += "New-Item -Path '" + key + "' -Force | Out-Null\n";
    s += "Set-ItemProperty -Path '" + key + "' -Name '(Default)' -Value '" +
         std::string(kMenuLabel) + "'\n";
    // The join ($exe + ',0') is done by PowerShell in the child, so the path never appears in the
    // script text.
    s += "Set-ItemProperty -Path '" + key + "' -Name 'Icon' -Value ($exe + ',0')\n";
    s += "Set-ItemProperty -Path '" + key + "' -Name 'SubCommands' -Value ''\n";
    s += "New-Item -Path '" + key + "\\shell' -Force | Out-Null\n";
    for (const MenuEntry& e : kMenuEntries) {
      const std::string sub = key + "\\shell\\" + std::string(e.key);
      s += "New-Item -Path '" + sub + "' -Force | Out-Null\n";
      s += "Set-ItemProperty -Path '" + sub + "' -Name '(Default)' -Value '" +
           std::string(e.label) + "'\n";
      s += "New-Item -Path '" + sub + "\\command' -Force | Out-Null\n";
      // The value is assembled in the script: with $exe C:\t\kiv.exe it reads "C:\t\kiv.exe"
      // followed by e.arguments and "%1" in quotes; unlike menu_command_line, the program path is
      // not escaped.
      s += "Set-ItemProperty -Path '" + sub +
           "\\command' -Name '(Default)' -Value ('\"' + $exe + '\" " + std::string(e.arguments) +
           " \"" + placeholder + "\"')\n";
    }
  }
  return s;
}

// No stop-on-error setting, and a key that is already gone is silently skipped, so removing twice
// still exits with success.
std::string context_menu_uninstall_script() {
  std::string s;
  for (std::string_view root : {kFolderMenuKey, kBackgroundMenuKey}) {
    s += "Remove-Item -Path 'HKCU:\\" + std::string(root) +
         "' -Recurse -Force -ErrorAction SilentlyContinue\n";
  }
  return s;
}

// Prints True or False, which test_path_output_is_true reads.
std::string context_menu_status_script() {
  return "Test-Path 'HKCU:\\" + std::string(kFolderMenuKey) + "'";
}

// A child that did not start is named by its start error; a non-zero exit reports the child's
// standard error and success answers its standard output, both converted lossily to UTF-8 and
// trimmed.
PlatformResult<std::string> powershell_result(const ProcessOutcome& outcome) {
  if (!outcome.started) return PlatformError{"PowerShell 실행 실패: " + outcome.start_error};
  if (outcome.exit_code != 0) {
    return PlatformError{
        std::string(integration::trim_spaces(integration::lossy_utf8(outcome.err)))};
  }
  return std::string(integration::trim_spaces(integration::lossy_utf8(outcome.out)));
}

bool test_path_output_is_true(const PlatformResult<std::string>& result) {
  // Compared without regard to case, so PowerShell's True counts; an error result answers false.
  return result.ok() && integration::ascii_iequal(integration::trim_spaces(*result), "true");
}

std::optional<std::string> explorer_argument(std::string_view path, bool is_folder) {
  // A '"' in the path would end the quoting early, so such a path gets no argument at all.
  if (path.find('"') != std::string_view::npos) return std::nullopt;
  // Appended piece by piece: GCC 12 warns (-Wrestrict) about "literal" + std::string.
  std::string argument = is_folder ? "" : "/select,";
  // A file gets /select,"path" so its folder opens with it selected; a folder gets just "path".
  argument.append(1, '"').append(path).append(1, '"');
  return argument;
}

}  // namespace kiv::desktop
