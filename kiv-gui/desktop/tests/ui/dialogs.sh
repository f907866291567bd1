# Outside part of the dialogs scenario: places a small stand-in for the command-line tool, then,
# each time the page asks, checks the files that the backend's command-line and context-menu
# steps change under the private HOME and answers with an empty ack/<step>-ok.png or -fail.png.
bin="$HOME/.kiv/bin"
conf="$XDG_CONFIG_HOME/environment.d/60-kiv.conf"
user_path="${XDG_STATE_HOME:-$HOME/.local/state}/kiv/user-path"
menu="$XDG_DATA_HOME/kiv/registry/HKCU/Software/Classes/Directory"
path_line="PATH=\"\${PATH}:$bin\""

answer() { # step, then the check to run
  local step="$1"
  shift
  mkdir -p "$HOME/ack"
  if "$@"; then
    : >"$HOME/ack/$step-ok.png"
  else
    echo "outside check $step failed; the files:"
    find "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "${XDG_STATE_HOME:-$HOME/.local/state}" -path "$HOME/ack" -prune -o -type f -print 2>/dev/null
    : >"$HOME/ack/$step-fail.png"
  fi
}
same() { [ "$(cat "$1" 2>/dev/null)" = "$2" ]; }
menu_keys() { # the folder and background keys with their label and the four entries
  local key placeholder
  for key in shell Background/shell; do
    placeholder='%1'
    [ "$key" = Background/shell ] && placeholder='%V'
    same "$menu/$key/kiv/(Default)" "kiv로 처리" || return 1
    [ "$(ls "$menu/$key/kiv/shell" | tr '\n' ' ')" = "01quick 02insta 03web 04thumb " ] || return 1
    same "$menu/$key/kiv/shell/01quick/command/(Default)" "\"$bin/kiv.exe\" -w 1920 -q 85 \"$placeholder\"" || return 1
    same "$menu/$key/kiv/shell/04thumb/command/(Default)" "\"$bin/kiv.exe\" --preset thumb \"$placeholder\"" || return 1
  done
}

check_s0() { [ -x "$bin/kiv.exe" ] && [ ! -e "$conf" ] && [ ! -e "$menu" ]; }
check_s1() { same "$conf" "$path_line" && same "$user_path" "$bin" && grep -q "kiv stand-in" "$bin/kiv.exe"; }
check_s2() { cmp -s "$bin/kiv.exe" "$bin/photo_2.exe" && same "$conf" "$path_line" && same "$user_path" "$bin"; }
check_s3() { menu_keys; }
check_s4() { [ ! -e "$menu/shell/kiv" ] && [ ! -e "$menu/Background/shell/kiv" ]; }
check_s5() { [ ! -e "$bin/photo_2.exe" ] && [ -e "$bin/kiv.exe" ]; }
check_s6() { [ -d "$bin" ] && [ -z "$(ls -A "$bin")" ] && same "$conf" "$path_line"; }

wait_ready
kill -0 "$program_pid" 2>/dev/null || return 0
mkdir -p "$bin"
printf '#!/bin/sh\necho "kiv stand-in $*"\n' >"$bin/kiv.exe"
chmod +x "$bin/kiv.exe"
answer s0 check_s0
for step in s1 s2 s3 s4 s5 s6; do
  wait_ready
  kill -0 "$program_pid" 2>/dev/null || break
  answer "$step" "check_$step"
done
