# Outside actions of the working-screen scenario: a folder of small images (one in a sub-folder,
# one that only has an image's name, and a text file) dragged from another window onto the program, with the real
# pointer, as the host's functional test drags files.
drop_dir="$HOME/drop/trip"
mkdir -p "$drop_dir/sub"
# 96×64, 64×96 and 80×80 PNGs of coloured squares.
echo 'iVBORw0KGgoAAAANSUhEUgAAAGAAAABACAIAAABqVuVZAAAAoUlEQVR42u3SMQmAUABFUSdLCG5iCRsYwxB2cDSMSdzcXYwgghne+v+BW+AdXjMsT1R7nFHXuEa9+xT13VtU381RDSBAgAABAgQIECBAgAABAgQIUGFAtQ1ODwEIECBAgAABAgQIECBAgAABAlQaUG2D00MAAgQIECBAgAABAgQIECBAgACVBlTb4PQQgAABAgQIECBAgAABAgQIECBAhQH9q+LaHXypyWYAAAAASUVORK5CYII=' | base64 -d >"$drop_dir/wide.png"
echo 'iVBORw0KGgoAAAANSUhEUgAAAEAAAABgCAIAAAAip+O/AAAApklEQVR42u3ZMQ2DABRFUaaaIGFrMIGDykAEHjpWDEq6dWepBEKChvenP5zkCnhnfsNv3qLOzxJ1He+oaXxFDQAAAAAAAAAAAAAAZUC3Qc/1HwUAAAAAAAAAAAAAUAd0G/TYv1EAAAAAAAAAAAAAAHVAt0Hp4QIAAAAAAAAAAAAAUAd0G5QeLgAAAAAAAAAAAAAAdUC3QenhAgAAAAAAAAAAAABQBtwjUNodGQMgWAAAAABJRU5ErkJggg==' | base64 -d >"$drop_dir/tall.png"
echo 'iVBORw0KGgoAAAANSUhEUgAAAFAAAABQCAIAAAABc2X6AAAAo0lEQVR42u3YMQ2EQABFQSpMkNARTODgZCACD5SIQcl119OcBELCroRfbjLJMzDt655rjxqHT9S0/qP68xv1m7eoDhgYGBgYGBgYGBgYGBi4gFsH3McSBQwMDAwMDAwMDAwMDAxcwa0D0oEBDAwMDAwMDAwMDAwMDFzBrQPSgQEMDAwMDAwMDAwMDAwMXMGtA9KBAQwMDAwMDAwMDAwMDAxcegF1slM7Yd679AAAAABJRU5ErkJggg==' | base64 -d >"$drop_dir/sub/square.png"
echo "not an image" >"$drop_dir/notes.txt"
echo "not a picture either" >"$drop_dir/broken.png"
# The drag source lives as long as the program.
(
  "$KIV_DRAG_SOURCE" "$drop_dir" &
  source_pid=$!
  while kill -0 "$program_pid" 2>/dev/null; do sleep 0.2; done
  kill "$source_pid" 2>/dev/null
) &
wait_ready
# GTK starts a drag only after the pointer has moved past a threshold with the button down.
xdotool mousemove 1400 100 sleep 0.2 mousedown 1 sleep 0.1 mousemove 1390 110 sleep 0.1 \
  mousemove 1350 150 sleep 0.2 mousemove 640 400 sleep 0.3 mousemove 650 410 sleep 0.3 mouseup 1
