# Outside actions of the tooltips scenario: the real pointer onto the theme button, a look at the
# X server's mapped windows after the web view's tooltip delay, then the pointer away.
wait_ready
xdotool mousemove 1210 24
xdotool mousemove 1212 24
wait_ready
sleep 1
mkdir -p "$XDG_CONFIG_HOME/kiv"
for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
  if xwininfo -id "$w" | grep -q 'IsViewable' &&
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_TOOLTIP'; then
    touch "$XDG_CONFIG_HOME/kiv/native-tooltip"
  fi
done
touch "$XDG_CONFIG_HOME/kiv/windows-read"
wait_ready
xdotool mousemove 640 400
