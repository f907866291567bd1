# Outside actions of the converting scenario: a folder of three small PNG photos (one in a
# sub-folder) and a text file dragged onto the window with the real pointer; a stand-in file
# manager on the session bus that records what the program asks it to show, and, once the page
# has asked to see a result, a verdict file the page can find: revealed.png when the call named
# that result, not-revealed.png otherwise.
drop_dir="$HOME/drop/photos"
mkdir -p "$drop_dir/sub" "$HOME/fm-verdict"
echo 'iVBORw0KGgoAAAANSUhEUgAAAGAAAABACAIAAABqVuVZAAAAoUlEQVR42u3SMQmAUABFUSdLCG5iCRsYwxB2cDSMSdzcXYwgghne+v+BW+AdXjMsT1R7nFHXuEa9+xT13VtU381RDSBAgAABAgQIECBAgAABAgQIUGFAtQ1ODwEIECBAgAABAgQIECBAgAABAlQaUG2D00MAAgQIECBAgAABAgQIECBAgACVBlTb4PQQgAABAgQIECBAgAABAgQIECBAhQH9q+LaHXypyWYAAAAASUVORK5CYII=' | base64 -d >"$drop_dir/a.png"
echo 'iVBORw0KGgoAAAANSUhEUgAAAEAAAABgCAIAAAAip+O/AAAApklEQVR42u3ZMQ2DABRFUaaaIGFrMIGDykAEHjpWDEq6dWepBEKChvenP5zkCnhnfsNv3qLOzxJ1He+oaXxFDQAAAAAAAAAAAAAAZUC3Qc/1HwUAAAAAAAAAAAAAUAd0G/TYv1EAAAAAAAAAAAAAAHVAt0Hp4QIAAAAAAAAAAAAAUAd0G5QeLgAAAAAAAAAAAAAAdUC3QenhAgAAAAAAAAAAAABQBtwjUNodGQMgWAAAAABJRU5ErkJggg==' | base64 -d >"$drop_dir/b.png"
echo 'iVBORw0KGgoAAAANSUhEUgAAAFAAAABQCAIAAAABc2X6AAAAo0lEQVR42u3YMQ2EQABFQSpMkNARTODgZCACD5SIQcl119OcBELCroRfbjLJMzDt655rjxqHT9S0/qP68xv1m7eoDhgYGBgYGBgYGBgYGBi4gFsH3McSBQwMDAwMDAwMDAwMDAxcwa0D0oEBDAwMDAwMDAwMDAwMDFzBrQPSgQEMDAwMDAwMDAwMDAwMXMGtA9KBAQwMDAwMDAwMDAwMDAxcegF1slM7Yd679AAAAABJRU5ErkJggg==' | base64 -d >"$drop_dir/sub/c.png"
echo "not an image" >"$drop_dir/notes.txt"

fm_log="$HOME/file-manager.log"
"$KIV_FAKE_FILE_MANAGER" "$fm_log" "$HOME/file-manager.ready" &
fm_pid=$!
i=0
while [ ! -e "$HOME/file-manager.ready" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
# The drag source and the file manager live as long as the program.
(
  "$KIV_DRAG_SOURCE" "$drop_dir" &
  source_pid=$!
  while kill -0 "$program_pid" 2>/dev/null; do sleep 0.2; done
  kill "$source_pid" "$fm_pid" 2>/dev/null
) &

wait_ready
# GTK starts a drag only after the pointer has moved past a threshold with the button down.
xdotool mousemove 1400 100 sleep 0.2 mousedown 1 sleep 0.1 mousemove 1390 110 sleep 0.1 \
  mousemove 1350 150 sleep 0.2 mousemove 640 400 sleep 0.3 mousemove 650 410 sleep 0.3 mouseup 1

wait_ready
expected="ShowItems file://$drop_dir/b_resized.png"
i=0
while ! grep -qxF "$expected" "$fm_log" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
if grep -qxF "$expected" "$fm_log" 2>/dev/null; then
  : >"$HOME/fm-verdict/revealed.png"
else
  echo "the file manager was asked for:"
  cat "$fm_log" 2>/dev/null
  : >"$HOME/fm-verdict/not-revealed.png"
fi
