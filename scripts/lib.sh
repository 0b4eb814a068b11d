# Sourced by the project's scripts: the X display, the wine binaries and the wine prefix,
# found and set up in one place.
#
#   own_display [SCREEN]   when DISPLAY is unset, starts an Xvfb of its own on a display
#                          the server picks itself (-displayfd) and exports DISPLAY once
#                          the server says it is ready; xvfb holds its pid (empty when a
#                          display was given). SCREEN defaults to 1280x1024x24.
#   stop_display           stops that Xvfb (nothing when the display was given).
#   stop_own_display       stops that Xvfb and, with it, the prefix's wineserver, which is
#                          bound to the display it started on; a given display and its
#                          shared wineserver are left alone.
#   find_wine              sets WINE (the 64-bit loader) and WINESERVER: TESSALY_WINE, then
#                          the PATH, then where distributions install them. Fails without.
#   use_wine_prefix        exports WINEPREFIX and TESSALY_WINEPREFIX: TESSALY_WINEPREFIX,
#                          else the user's shared test prefix.
#   own_wine_prefix        the same, with a fresh prefix of its own (unless
#                          TESSALY_WINEPREFIX names one); wine_prefix_made holds it.
#   stop_wineserver        stops the prefix's wineserver (and with it its wine programs).
#   remove_own_wine_prefix removes the prefix own_wine_prefix made.

xvfb=
own_display() {
  xvfb=
  [ -n "${DISPLAY:-}" ] && return 0
  command -v Xvfb >/dev/null || return 1
  local fifo number
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/tessaly-display.XXXXXX")
  mkfifo "$fifo" || return 1
  # Xvfb writes the number of the display it took to the pipe once it accepts clients;
  # a server that cannot start closes the pipe instead.
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  read -r number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    kill "$xvfb" 2>/dev/null || true
    xvfb=
    return 1
  fi
  export DISPLAY=":$number"
}
stop_display() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  xvfb=
}

stop_own_display() {
  [ -n "$xvfb" ] || return 0
  stop_wineserver
  stop_display
}

find_wine() {
  [ -n "${WINE:-}" ] && [ -n "${WINESERVER:-}" ] && return 0
  local c
  WINE=
  for c in "${TESSALY_WINE:-}" "$(command -v wine64 2>/dev/null)" /usr/lib/wine/wine64 \
    /usr/lib64/wine/wine64 /opt/wine-stable/bin/wine64 "$(command -v wine 2>/dev/null)"; do
    [ -n "$c" ] && [ -x "$c" ] && { WINE=$c; break; }
  done
  [ -n "$WINE" ] || return 1
  WINESERVER=
  for c in "$(dirname "$WINE")/wineserver" "$(command -v wineserver 2>/dev/null)" \
    /usr/lib/wine/wineserver /usr/lib64/wine/wineserver /opt/wine-stable/bin/wineserver; do
    [ -n "$c" ] && [ -x "$c" ] && { WINESERVER=$c; break; }
  done
  [ -n "$WINESERVER" ] || return 1
  export WINE WINESERVER
}

use_wine_prefix() {
  TESSALY_WINEPREFIX=${TESSALY_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaly/wineprefix}
  export TESSALY_WINEPREFIX WINEPREFIX=$TESSALY_WINEPREFIX
}

wine_prefix_made=
own_wine_prefix() {
  if [ -z "${TESSALY_WINEPREFIX:-}" ]; then
    TESSALY_WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-wine.XXXXXX")
    wine_prefix_made=$TESSALY_WINEPREFIX
  fi
  use_wine_prefix
}

stop_wineserver() {
  [ -n "${TESSALY_WINEPREFIX:-}" ] && [ -d "$TESSALY_WINEPREFIX" ] || return 0
  find_wine || return 0
  WINEPREFIX=$TESSALY_WINEPREFIX "$WINESERVER" -k 2>/dev/null || true
}

remove_own_wine_prefix() {
  [ -n "$wine_prefix_made" ] && rm -rf "$wine_prefix_made" || true
  wine_prefix_made=
}
