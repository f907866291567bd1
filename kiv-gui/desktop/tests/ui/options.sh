# Outside action of the options scenario: a 40 x 30 PNG photo in the configuration folder,
# written beside it and renamed, so the page never sees it half written.
wait_ready
mkdir -p "$XDG_CONFIG_HOME/kiv"
printf '%s' 'iVBORw0KGgoAAAANSUhEUgAAACgAAAAeCAIAAADRv8uKAAAAPklEQVR42mP4dcIGD9KouIMHUaKXYdTiUYtHLR61mGyLaWc0fr2jFo9aPGrxqMXkWzxaSYxaPGrxqMVDzmIAdLAmad7Uc0oAAAAASUVORK5CYII=' |
  base64 -d >"$XDG_CONFIG_HOME/kiv/photo.part"
mv "$XDG_CONFIG_HOME/kiv/photo.part" "$XDG_CONFIG_HOME/kiv/photo.png"
