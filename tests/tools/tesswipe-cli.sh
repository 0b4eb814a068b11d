#!/usr/bin/env bash
# The native uninstaller's terminal dialogue, as a person at a terminal or a script meets
# it: the answer typed to the question, the progress and closing message, exit statuses.
set -u
tesswipe=$1
export TESSALY_MACHINE=$(mktemp -d)
trap 'rm -rf "$TESSALY_MACHINE"' EXIT
failures=0
check() { # description, expected, actual
  if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$2], got [$3]"; failures=$((failures + 1));
  else echo "ok: $1"; fi
}

dest="$TESSALY_MACHINE/drive_c/Program Files/Caf"$'\xc3\xa9'" App"
install() {
  mkdir -p "$dest"
  printf 'Install<Program Files=D:\\b\\app.exe\r\nApplication Name=Caf\xe9 App\r\n' > "$dest/autorun1.inf"
  echo program > "$dest/app.exe"
}
win='C:\Program Files\Caf'$'\xe9'' App'

install
out=$(echo cancel | "$tesswipe" "$win" 2>&1); status=$?
check "Cancel typed: exit status" 2 "$status"
check "Cancel typed: the question, in UTF-8" 1 "$(grep -c 'Remove Café App and all of its components? \[OK/Cancel\]' <<<"$out")"
check "Cancel typed: the file stays" yes "$([ -f "$dest/app.exe" ] && echo yes)"

out=$("$tesswipe" "$win" </dev/null 2>&1); status=$?
check "no answer at all: cancelled" 2 "$status"

out=$(echo OK | "$tesswipe" "$win" 2>/dev/null); status=$?
check "OK typed: exit status" 0 "$status"
check "OK typed: closing message" "Café App was removed from your computer." "$out"
check "OK typed: destination gone" no "$([ -e "$dest" ] && echo yes || echo no)"

out=$("$tesswipe" --silent "$win" 2>&1); status=$?
check "nothing left: exit status" 1 "$status"

install
echo mine > "$dest/notes.txt"
out=$("$tesswipe" /VERYSILENT "/LOG=C:\wipe.log" "$win" 2>&1); status=$?
check "very silent: exit status" 0 "$status"
check "very silent: nothing shown" "" "$out"
check "very silent: the user's file kept" mine "$(cat "$dest/notes.txt")"
check "log names the removal" 1 "$(LC_ALL=C grep -c 'Removed file C:.Program Files.Caf. App.app.exe' "$TESSALY_MACHINE/drive_c/wipe.log")"

out=$("$tesswipe" /BOGUS "$win" 2>&1); status=$?
check "unknown switch: exit status" 1 "$status"
check "unknown switch: usage shown" 1 "$(grep -c '^Usage: tesswipe .*"DESTINATION" \["APPNAME"\]$' <<<"$out")"

# An entry of this build names the application, whose record says what to remove.
app=$'Caf\xe9 App'
out=$("$tesswipe" /SILENT "$win" "$app" 2>&1); status=$?
check "no record: exit status" 1 "$status"
check "no record: why" "Nothing is known to remove for Café App: there is no record C:\WINDOWS\Tessaly-Installer\Café App.txt." "$out"

rm -rf "$dest"
install
rm "$dest/autorun1.inf" # this build's entries go by the record alone
crc=$(gzip -c <"$dest/app.exe" | tail -c8 | head -c4 | od -An -tx4 | tr -d ' \n')
records="$TESSALY_MACHINE/drive_c/WINDOWS/Tessaly-Installer"
mkdir -p "$records"
printf 'Tessaly-Installer record 1\r\nApp|%s\r\nDestination|%s\r\nFolder|%s\r\nFile|%s\\app.exe|%s|%s|new\r\n' \
  "$app" "$win" "$win" "$win" "$(stat -c %s "$dest/app.exe")" "$crc" >"$records/Café App.txt"
out=$(echo OK | "$tesswipe" "$win" "$app" 2>/dev/null); status=$?
check "record: exit status" 0 "$status"
check "record: closing message" "Café App was removed from your computer." "$out"
check "record: destination gone" no "$([ -e "$dest" ] && echo yes || echo no)"
check "record: the record and its folder gone" no "$([ -e "$records" ] && echo yes || echo no)"

[ "$failures" -eq 0 ]
