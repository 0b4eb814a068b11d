#!/usr/bin/env bash
# The main job: the whole product on the sample application Hello (examples/hello).
# Packs Hello into a native, a win32 and a win64 setup, installs the native one /SILENT on
# a fresh emulated Windows machine, shows what the install made, runs the uninstall string
# of its registry entry /SILENT, and shows that nothing of Hello is left.
#
#   scripts/main-job.sh [NATIVE_BUILD [WIN32_BUILD [WIN64_BUILD]]]
#
# The build folders default to build/release, build/mingw-i686 and build/mingw-x86_64;
# each must hold tools/ (tessaly-pack, tessaly-setup, tesswipe) and examples/hello/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath "${1:-$root/build/release}")
win32=$(realpath -m "${2:-$root/build/mingw-i686}")
win64=$(realpath -m "${3:-$root/build/mingw-x86_64}")
work=$native/main-job
start=$(date +%s)

stage() { printf '\n== %s\n' "$*"; }
die() { printf 'main job: %s\n' "$*" >&2; exit 1; }

# The machine as the product's own platform services see it (tools/machine).
machine() { "$tools/tessaly-machine" "$@"; }

tools=$native/tools
for t in tessaly-pack tessaly-setup tesswipe tessaly-machine; do
  [ -x "$tools/$t" ] || die "$tools/$t is missing: build first (./tessaly build release)"
done
rm -rf "$work"
mkdir -p "$work/download"

stage "Packing Hello (examples/hello/hello.inf) into three setups with tessaly-pack"
echo "  (the native hellolib.dll is a Linux shared object, which has no version resource:"
echo "  the builder's lint warns about it; the Windows builds carry one)"
"$tools/tessaly-pack" -q --stub native "$native/examples/hello/hello.inf" \
  -o "$work/hello-setup-native"
for target in win32:"$win32" win64:"$win64"; do
  name=${target%%:*} dir=${target#*:}
  if [ -x "$dir/tools/tessaly-setup.exe" ] && [ -f "$dir/examples/hello/hello.exe" ]; then
    "$tools/tessaly-pack" -q --stub "$dir/tools/tessaly-setup.exe" \
      "$dir/examples/hello/hello.inf" -o "$work/hello-setup-$name.exe"
  else
    echo "  (no $name build in $dir: its setup is skipped)"
  fi
done
(cd "$work" && ls -l hello-setup-* | awk '{ printf "  %-28s %9d bytes\n", $9, $5 }')

stage "A fresh emulated Windows machine"
export TESSALY_MACHINE=$work/machine
echo "  TESSALY_MACHINE=$TESSALY_MACHINE (drive C: is its drive_c folder)"

stage "Installing Hello: hello-setup-native /SILENT (the wizard's default way, shown as text)"
cp "$work/hello-setup-native" "$work/download/"
status=0
"$work/download/hello-setup-native" /SILENT || status=$?
[ "$status" -eq 0 ] || die "the setup ended with exit status $status"
echo "  setup exit status 0: installed"

uninstall_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\uninstall\Hello'
shell_key='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
uninstall_string=$(machine value "$uninstall_key" UninstallString)
[ -n "$uninstall_string" ] || die "the install wrote no uninstall entry"
dest=${uninstall_string#*\"}; dest=${dest%%\"*}
dest_host=$(machine host "$dest")
links=$(machine value "$shell_key" Programs)'\Hello'
links_host=$(machine host "$links")

stage "What the install made"
echo "  destination $dest:"
machine files "$dest" | while read -r size f; do printf '    %-16s %9d bytes\n' "$f" "$size"; done
echo "  shortcuts in $links:"
machine links "$links" | sed 's/^/    /'
echo "  uninstall entry $uninstall_key:"
echo "    DisplayName     = $(machine value "$uninstall_key" DisplayName)"
echo "    UninstallString = $uninstall_string"
echo "  shared files: C:\\WINDOWS\\tesswipe.exe, C:\\WINDOWS\\SYSTEM32\\hellolib.dll"
for f in 'C:\WINDOWS\tesswipe.exe' 'C:\WINDOWS\SYSTEM32\hellolib.dll'; do
  [ -f "$(machine host "$f")" ] || die "$f is missing"
done
echo "  and Hello runs:"
machine run "\"$dest\\hello.exe\"" | sed 's/^/    /'

stage "Removing Hello: its uninstall string, with /SILENT"
echo "  $uninstall_string /SILENT"
set +e
machine run "$uninstall_string /SILENT" 2>&1 | sed 's/^/  /'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || die "the uninstaller ended with exit status $status"
echo "  uninstaller exit status 0: removed"
status=0
machine run "$uninstall_string /VERYSILENT" >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || die "a second run should find nothing to remove (status $status)"
echo "  a second run finds nothing to remove: exit status 1"

stage "What is left of Hello"
left=0
[ -e "$dest_host" ] && { echo "  still there: $dest"; left=1; }
[ -e "$links_host" ] && { echo "  still there: $links"; left=1; }
machine exists "$uninstall_key" && { echo "  still there: $uninstall_key"; left=1; }
echo "  files and folders on the machine named like Hello:"
(cd "$TESSALY_MACHINE/drive_c" && find . -iname '*hello*' | sed 's|^\./|C:/|; s|/|\\|g; s|^|    |')
[ "$left" -eq 0 ] || die "the uninstaller left parts of Hello behind"
echo "  nothing but the shared library hellolib.dll and the uninstaller tesswipe.exe,"
echo "  which other applications may use (they stay by design)"

took=$(( $(date +%s) - start ))
stage "Done in $took second$([ "$took" -eq 1 ] || echo s)"
