#!/usr/bin/env bash
# A label from a Windows host through velnor.dll and wine's spooler to a printer: a private CUPS
# daemon with a raw queue whose device is a loopback listener, and a fresh wine prefix that
# lists that queue as a Windows printer. The listener must receive the label byte for byte.
# With the preview built, velnor-preview.exe runs under wine as a virtual printer behind a second
# queue: the sample label reaches it from print_label.exe through wine's spooler and from the
# Linux build's print_label over raw TCP, and headless Chromium shows both on its page.
#   spooler-end-to-end.sh WINE_LOADER HOST_EXE WIN32_TESTS_EXE
#                         [PRINT_LABEL_EXE VELNOR_PREVIEW_EXE LINUX_PRINT_LABEL GOLDEN_DIR]
# Exit status 77 (skipped) when cupsd is not installed.
set -euo pipefail
loader=$1
host=$(realpath "$2")
win32_tests=$(realpath "$3")
print_label_exe=${4:-}
preview_exe=${5:-}
linux_print_label=${6:-}
golden=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
command -v cupsd >/dev/null || [[ -x /usr/sbin/cupsd ]] || { echo "no cupsd: skipped"; exit 77; }
# cupsd runs as lp, so its directories must be given to lp: only root can.
[[ $(id -u) -eq 0 ]] || { echo "not root, cannot start a private cupsd: skipped"; exit 77; }
PATH=$PATH:/usr/sbin
# Without a display MessageBoxA returns at once; with one, a box would wait for a click.
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d /tmp/velnor-wine-e2e.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  local status=$?
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if ((status != 0)) && [[ -f $work/cups/log/error_log ]]; then
    echo "--- cupsd error_log"; tail -20 "$work/cups/log/error_log"
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# The printer.
mkdir -p "$work/printer"
python3 "$here/loopback_printer.py" "$work/printer" &
pids+=($!)
for _ in $(seq 100); do [[ -f $work/printer/port ]] && break; sleep 0.1; done
port=$(cat "$work/printer/port")

# The CUPS daemon, in a directory of its own.
cups=$work/cups
mkdir -p "$cups"/{run,spool,cache,state,log,tmp,root}
cat >"$cups/cupsd.conf" <<CONF
Listen $cups/run/cups.sock
LogLevel warn
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
CONF
cat >"$cups/cups-files.conf" <<CONF
ServerRoot $cups/root
RequestRoot $cups/spool
CacheDir $cups/cache
StateDir $cups/state
TempDir $cups/tmp
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
User lp
Group lp
Sandboxing Relaxed
CONF
chown -R lp:lp "$cups"
cupsd -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" -f &
pids+=($!)
export CUPS_SERVER=$cups/run/cups.sock
for _ in $(seq 100); do [[ -S $CUPS_SERVER ]] && break; sleep 0.1; done
queue=velnor_raw
lpadmin -p "$queue" -E -v "socket://127.0.0.1:$port" 2>/dev/null
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
if [[ -n $preview_exe ]]; then
  virtual_port=$(free_port)
  page_port=$(free_port)
  lpadmin -p velnor_virtual -E -v "socket://127.0.0.1:$virtual_port" 2>/dev/null
fi

# A fresh prefix, started after CUPS_SERVER is set so that wine lists the queue.
export WINEPREFIX=$work/prefix WINEDEBUG=-all
[[ $(basename "$loader") == wine ]] && export WINEARCH=win32
mkdir -p "$work/host"
cd "$work/host"
run_host() { "$loader" "$host" "$@"; }

echo "== a label through the spooler"
run_host print "$queue" "$work/expected.bin"
for _ in $(seq 300); do [[ -f $work/printer/job-1.bin ]] && break; sleep 0.1; done
[[ -f $work/printer/job-1.bin ]] || { echo "the printer received no job"; exit 1; }
if ! cmp "$work/expected.bin" "$work/printer/job-1.bin"; then
  echo "expected:"; od -c "$work/expected.bin" | head -20
  echo "received:"; od -c "$work/printer/job-1.bin" | head -20
  exit 1
fi
echo "the printer received $(stat -c %s "$work/printer/job-1.bin") bytes, byte for byte"

status=0
echo "== SetPCComPort on a spooler handle"
run_host serial "$queue" || status=$?
((status == 0 || status == 77)) || exit 1

echo "== one label at a time per spool directory, across processes"
run_host lock "$queue"

status=0
echo "== TrueType text without a device printer: the stand-in device at 203 and 300 dpi"
run_host no-device "$queue" "$work/stand-in-203.prn" "$work/stand-in-300.prn" \
  >"$work/no-device.out" || status=$?
cat "$work/no-device.out"
if ((status == 0)); then
  read -r _ cx cy < <(grep '^extent ' "$work/no-device.out")
  python3 "$here/check_truetype_spool.py" --stand-in "$cx" "$cy" "$work/stand-in-203.prn" \
    "$work/stand-in-300.prn"
elif ((status != 77)); then
  exit 1
fi
echo "== TrueType text through GDI on the device printer"
VELNOR_TEST_PRINTER=$queue "$loader" "$win32_tests" \
  --gtest_filter=Win32TextDeviceTest.DrawsOnTheDevicePrinter --gtest_brief=1
status=0
run_host truetype "$queue" "$work/truetype.prn" || status=$?
if ((status == 0)); then
  python3 "$here/check_truetype_spool.py" "$work/truetype.prn" TT1 10 20
  # The bytes of a device printer's drawing, as recorded before the stand-in device existed.
  cmp "$work/truetype.prn" "$here/../data/windows/truetype-m4200.prn" ||
    { echo "the device printer's TrueType bytes changed"; exit 1; }
elif ((status != 77)); then
  exit 1
fi

if [[ -n $preview_exe ]]; then
  echo "== velnor-preview.exe as a virtual printer under wine"
  windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
  "$loader" "$preview_exe" --listen "127.0.0.1:$virtual_port" --http "127.0.0.1:$page_port" \
    >"$work/virtual.out" 2>&1 &
  virtual_pid=$!
  pids+=("$virtual_pid")
  page=http://127.0.0.1:$page_port
  for _ in $(seq 300); do grep -q "page on" "$work/virtual.out" && break; sleep 0.1; done
  grep -q "page on" "$work/virtual.out" || { cat "$work/virtual.out"; exit 1; }
  # The sample label from velnor.dll through wine's spooler, then from the Linux library.
  (cd "$work/host" && "$loader" "$print_label_exe" velnor_virtual >/dev/null)
  "$linux_print_label" "socket://127.0.0.1:$virtual_port" >/dev/null
  for _ in $(seq 300); do
    [[ $(curl -s "$page/api/labels" | python3 -c 'import json, sys; print(len(json.load(sys.stdin)))') == 2 ]] &&
      break
    sleep 0.1
  done
  for label in 1-1 2-1; do
    curl -s -o "$work/$label.png" "$page/labels/$label.png"
    cmp -s <(pngtopnm "$work/$label.png") <(pngtopnm "$golden/sample_label.png") ||
      { echo "label $label is not the sample label"; exit 1; }
  done
  echo "the virtual printer drew the sample label from velnor.dll and from libvelnor.so"
  # The page in headless Chromium: both labels' pictures in the document, and drawn (one dot
  # one pixel: at least the label's black dots are black in the screenshot).
  browser=(chromium --headless --no-sandbox --disable-gpu --window-size=1400,2000
           --virtual-time-budget=5000 "--user-data-dir=$work/chromium")
  "${browser[@]}" --dump-dom "$page/" 2>/dev/null >"$work/page.html"
  for label in 1-1 2-1; do
    grep -q "/labels/$label.png" "$work/page.html" || { echo "the page lacks label $label"; exit 1; }
  done
  "${browser[@]}" "--screenshot=$work/page.png" "$page/" >/dev/null 2>&1
  # Debian's own interpreter, where python3-pil lives.
  /usr/bin/python3 - "$work/page.png" "$golden/sample_label.png" <<'PY'
import sys
from PIL import Image
page = Image.open(sys.argv[1]).convert("RGB")
label = Image.open(sys.argv[2]).convert("1")
black = sum(1 for pixel in page.getdata() if pixel == (0, 0, 0))
ink = sum(1 for pixel in label.getdata() if pixel == 0)
print("page: %d black pixels, the label %d black dots" % (black, ink))
sys.exit(0 if black >= ink else "the page does not show the label")
PY
  kill -INT "$virtual_pid"
  wait "$virtual_pid" || { echo "the virtual printer did not stop cleanly"; exit 1; }
  grep "stopped on" "$work/virtual.out"
fi
