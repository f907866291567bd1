# Outside actions of the theme scenario: the desktop switches to a dark theme, then back.
wait_ready
set_system_scheme dark
wait_ready
set_system_scheme light
