# Sourced by the command-line test scripts, after they set $work (a scratch folder).
# check DESCRIPTION COMMAND...: counts a pass when the command succeeds, else prints FAIL.
# status_is STATUS COMMAND...: the command's exit status is STATUS; its output goes to
# $work/out and $work/err.
fails=0 passes=0
check() {
  local what=$1; shift
  if "$@"; then passes=$((passes + 1)); else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
status_is() {
  local want=$1; shift
  "$@" >"$work/out" 2>"$work/err"; local got=$?
  [ "$got" = "$want" ] || { echo "  status $got, wanted $want: $*"; cat "$work/err"; return 1; }
}
