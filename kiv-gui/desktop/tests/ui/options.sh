# Outside action of the options scenario: a 40 x 30 PNG photo in the configuration folder.
wait_ready
mkdir -p "$XDG_CONFIG_HOME/kiv"
printf '%s' 'iVBORw0KGgoAAAANSUhEUgAAACgAAAAeCAIAAADRv8uKAAAAPklEQVR42mP4dcIGD9KouIMHUaKXYdTiUYtHLR61mGyLaWc0fr2jFo9aPGrxqMXkWzxaSYxaPGrxqMVDzmIAdLAmad7Uc0oAAAAASUVORK5CYII=' |
  base64 -d >"$XDG_CONFIG_HOME/kiv/photo.png"
