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

# Reads the emulated machine: registry values (REGEDIT4 file) and host paths of Windows
# paths (C: is <machine>/drive_c, names found without regard to case).
machine_py() {
  python3 - "$@" <<'PY'
import os, sys
root = os.environ["TESSALY_MACHINE"]

def host(path):
    drive, rest = path[:2].upper(), path[2:]
    if drive != "C:":
        return None
    here = os.path.join(root, "drive_c")
    for part in [p for p in rest.split("\\") if p]:
        names = os.listdir(here) if os.path.isdir(here) else []
        match = [n for n in names if n.lower() == part.lower()]
        here = os.path.join(here, match[0] if match else part)
    return here

def value(key, name):
    cur, wanted = None, key.lower()
    with open(os.path.join(root, "registry.reg"), encoding="cp1252") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("["):
                cur = line[1:-1].lower()
            elif cur == wanted and line.lower().startswith('"%s"=' % name.lower()):
                raw = line[len(name) + 4:-1]
                return raw.replace('\\"', '"').replace("\\\\", "\\")
    return ""

def key_exists(key):
    try:
        with open(os.path.join(root, "registry.reg"), encoding="cp1252") as f:
            return any(l.rstrip("\r\n").lower() == "[%s]" % key.lower() for l in f)
    except FileNotFoundError:
        return False

def split_windows(line):
    # How a Windows program splits its command line into arguments.
    args, i, n = [], 0, len(line)
    while True:
        while i < n and line[i] in " \t":
            i += 1
        if i >= n:
            return args
        arg, quoted = "", False
        while i < n and (quoted or line[i] not in " \t"):
            if line[i] == "\\":
                k = i
                while i < n and line[i] == "\\":
                    i += 1
                if i < n and line[i] == '"':
                    arg += "\\" * ((i - k) // 2)
                    if (i - k) % 2:
                        arg += '"'
                        i += 1
                else:
                    arg += "\\" * (i - k)
            elif line[i] == '"':
                quoted = not quoted
                i += 1
            else:
                arg += line[i]
                i += 1
        args.append(arg)

cmd = sys.argv[1]
if cmd == "host":
    print(host(sys.argv[2]))
elif cmd == "value":
    print(value(sys.argv[2], sys.argv[3]))
elif cmd == "exists":
    sys.exit(0 if key_exists(sys.argv[2]) else 1)
elif cmd == "run":
    # Starts a Windows command line on the machine as Windows would: the program gets
    # the line unsplit too (GetCommandLineA), so a quoted "C:\" arrives whole.
    line = sys.argv[2]
    args = split_windows(line)
    program = args[0] if not line.startswith('"') else line[1:line.index('"', 1)]
    env = dict(os.environ, TESSALY_COMMAND_LINE=line)
    path = host(program)
    # Windows knows no execute bits: whatever the machine's files lost on the way, a
    # program there starts.
    mode = os.stat(path).st_mode
    if not mode & 0o100:
        os.chmod(path, mode | 0o100)
    os.execve(path, args, env)
PY
}

tools=$native/tools
for t in tessaly-pack tessaly-setup tesswipe; do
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
uninstall_string=$(machine_py value "$uninstall_key" UninstallString)
[ -n "$uninstall_string" ] || die "the install wrote no uninstall entry"
dest=${uninstall_string#*\"}; dest=${dest%%\"*}
dest_host=$(machine_py host "$dest")
links=$(machine_py value "$shell_key" Programs)'\Hello'
links_host=$(machine_py host "$links")
windows_host=$(machine_py host 'C:\WINDOWS')

stage "What the install made"
echo "  destination $dest:"
(cd "$dest_host" && for f in *; do printf '    %-16s %9d bytes\n' "$f" "$(stat -c %s "$f")"; done)
echo "  shortcuts in $links:"
for l in "$links_host"/*.lnk; do
  target=$(lnkinfo "$l" 2>/dev/null | sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p' | head -1)
  printf '    %-20s -> %s\n' "$(basename "$l")" "${target:-?}"
done
echo "  uninstall entry $uninstall_key:"
echo "    DisplayName     = $(machine_py value "$uninstall_key" DisplayName)"
echo "    UninstallString = $uninstall_string"
echo "  shared files: C:\\WINDOWS\\tesswipe.exe, C:\\WINDOWS\\SYSTEM32\\hellolib.dll"
ls "$windows_host/tesswipe.exe" "$windows_host/SYSTEM32/hellolib.dll" >/dev/null
echo "  and Hello runs:"
machine_py run "\"$dest\\hello.exe\"" | sed 's/^/    /'

stage "Removing Hello: its uninstall string, with /SILENT"
echo "  $uninstall_string /SILENT"
set +e
machine_py run "$uninstall_string /SILENT" 2>&1 | sed 's/^/  /'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || die "the uninstaller ended with exit status $status"
echo "  uninstaller exit status 0: removed"
status=0
machine_py run "$uninstall_string /VERYSILENT" >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || die "a second run should find nothing to remove (status $status)"
echo "  a second run finds nothing to remove: exit status 1"

stage "What is left of Hello"
left=0
[ -e "$dest_host" ] && { echo "  still there: $dest"; left=1; }
[ -e "$links_host" ] && { echo "  still there: $links"; left=1; }
machine_py exists "$uninstall_key" && { echo "  still there: $uninstall_key"; left=1; }
echo "  files and folders on the machine named like Hello:"
(cd "$TESSALY_MACHINE/drive_c" && find . -iname '*hello*' | sed 's|^\./|C:/|; s|/|\\|g; s|^|    |')
[ "$left" -eq 0 ] || die "the uninstaller left parts of Hello behind"
echo "  nothing but the shared library hellolib.dll and the uninstaller tesswipe.exe,"
echo "  which other applications may use (they stay by design)"

took=$(( $(date +%s) - start ))
stage "Done in $took second$([ "$took" -eq 1 ] || echo s)"
