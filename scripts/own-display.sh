# Sourced by the scripts that show real windows under wine.
# own_display FIRST LAST: when DISPLAY is unset, starts an Xvfb of its own on the first
# free display of FIRST..LAST and exports DISPLAY. Sets xvfb to the server's pid (empty
# when a display was given). Fails when no display is free.
own_display() {
  xvfb=
  [ -n "${DISPLAY:-}" ] && return 0
  local d
  for d in $(seq "$1" "$2"); do
    [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] && continue
    Xvfb ":$d" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=":$d"
    sleep 1
    return 0
  done
  return 1
}
