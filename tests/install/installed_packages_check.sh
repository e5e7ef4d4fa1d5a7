#!/usr/bin/env bash
# Runs inside the throwaway root of debian_packages_test.sh: installs the packages with apt-get,
# runs the README's examples as a user would, purges the packages and checks they left nothing.
#   installed_packages_check.sh SHARE_DIR
set -euo pipefail
share=$1
names=(libvelnor2 libvelnor-dev velnor-preview python3-velnor velnor-printer-app)
fail() { echo "FAIL: $*" >&2; exit 1; }
names+=(libvelnor-java)

cd "$share"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ./debs/*.deb \
  >apt-install.log 2>&1 || { cat apt-install.log; fail "apt-get install"; }
for name in "${names[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$name") == "install ok installed" ]] ||
    fail "$name not installed"
done
owned=$(dpkg -L "${names[@]}" | LC_ALL=C sort -u)

# Each example in a fresh directory, its commands run as the README gives them.
run_example() {
  local name=$1 dir=$share/run-$1
  shift
  mkdir "$dir"
  cp "$@" "$dir/"
  cp -r examples/bindings "$dir/"
  (cd "$dir" && bash -euo pipefail "$share/examples/$name.sh") >"$dir.log" 2>&1 ||
    { cat "$dir.log"; fail "the README's $name example"; }
  cmp -s "$dir/label.prn" expected.prn || fail "$name printed $(od -c "$dir/label.prn" | head -5)"
  cmp -s "$dir/label.png" expected.png || fail "the installed velnor-preview drew $name otherwise"
  echo "the README's $name example printed the label and its picture"
}
run_example label-c examples/label.c
run_example label-py examples/label.py
if command -v fpc >/dev/null; then
  run_example label-pas examples/label.pas
else
  echo "no Free Pascal here (fp-compiler): the Pascal example is not run"
fi
if command -v javac >/dev/null; then
  run_example label-java examples/Label.java
else
  echo "no javac here (default-jdk-headless): the Java example is not run"
fi
if command -v node >/dev/null && compgen -G "examples/velnor-*.tgz" >/dev/null; then
  run_example label-node examples/label.mjs examples/velnor-*.tgz
else
  echo "no node or npm here: the JavaScript example is not run"
fi
if command -v mcs >/dev/null && command -v mono >/dev/null; then
  run_example label-cs examples/label.cs
else
  echo "no Mono here (mono-mcs, mono-runtime): the C# example is not run"
fi

# The README's commands that install the printer application, start it as a service and add a
# printer, as written, in a network namespace of their own (the service's port is fixed). No
# systemd runs here: sudo and systemctl are stand-ins, systemctl doing for the installed unit what
# systemd does (its StateDirectory, its ExecStart as the service).
mkdir -p shims run-printer-app/build
ln -s "$share/debs" run-printer-app/build/packages
printf '#!/bin/sh\nexec "$@"\n' >shims/sudo
cat >shims/systemctl <<'SYSTEMCTL'
#!/bin/bash
set -euo pipefail
[[ $# -eq 3 && $1 == enable && $2 == --now ]] || { echo "systemctl stand-in: $*" >&2; exit 1; }
unit=/lib/systemd/system/$3.service
key() { sed -n "s/^$1=//p" "$unit"; }
command=$(key ExecStart)
port=$(grep -o 'server-port=[0-9]*' <<<"$command" | cut -d= -f2)
user=$(key User) group=$(key Group)
groups=$(for name in $(key SupplementaryGroups); do getent group "$name" | cut -d: -f3; done)
mkdir -p "/var/lib/$(key StateDirectory)" "/run/$(key RuntimeDirectory)"
chown "$user:$group" "/var/lib/$(key StateDirectory)" "/run/$(key RuntimeDirectory)"
chmod "$(key StateDirectoryMode)" "/var/lib/$(key StateDirectory)"
chmod "$(key RuntimeDirectoryMode)" "/run/$(key RuntimeDirectory)"
# shellcheck disable=SC2046,SC2086
setsid setpriv --reuid="$user" --regid="$group" --groups="$(echo $groups | tr ' ' ,)" \
  env $(key Environment) bash -c 'umask "$0" && exec "$@"' "$(key UMask)" $command \
  >"$SERVICE_LOG" 2>&1 </dev/null &
echo $! >"$SERVICE_PID"
for _ in $(seq 200); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && exit 0
  sleep 0.1
done
echo "the service did not start: $(cat "$SERVICE_LOG")" >&2
exit 1
SYSTEMCTL
chmod +x shims/sudo shims/systemctl
export SERVICE_LOG=$share/service.log SERVICE_PID=$share/service.pid
(cd run-printer-app && PATH="$share/shims:$PATH" unshare --net bash -c '
  ip link set lo up
  status=0
  bash -euo pipefail "$1/examples/printer-app-service.sh" >"$1/printer-app.log" 2>&1 || status=$?
  [[ -f $SERVICE_PID ]] && kill "$(cat "$SERVICE_PID")" && sleep 0.5
  exit "$status"' printer-app "$share") ||
  { cat printer-app.log "$SERVICE_LOG"; fail "the README's printer application commands"; }
grep -q "^label" printer-app.log || { cat printer-app.log; fail "the printer added is not listed"; }
grep -q "^ExecStart=/usr/bin/velnor-printer-app " /lib/systemd/system/velnor-printer-app.service ||
  fail "the installed unit does not name /usr/bin/velnor-printer-app"
! grep -E "^[EW] \[" "$SERVICE_LOG" | grep -v "\[Job " ||
  fail "the service's start was not quiet: $(cat "$SERVICE_LOG")"

# The CMake package of libvelnor-dev.
mkdir cmake-host
printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(host C)' \
  'find_package(velnor 2 REQUIRED)' 'add_executable(host label.c)' \
  'target_link_libraries(host PRIVATE velnor::velnor)' >cmake-host/CMakeLists.txt
cp examples/label.c cmake-host/
cmake -S cmake-host -B cmake-host/build >/dev/null && cmake --build cmake-host/build >/dev/null ||
  fail "find_package(velnor) against the installed package"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${names[@]}" >apt-purge.log 2>&1 ||
  { cat apt-purge.log; ls -la /var/lib/dpkg/updates; fail "apt-get purge"; }
grep -i "warning" apt-purge.log && fail "the purge warned"
for name in "${names[@]}"; do
  ! dpkg-query -W "$name" >/dev/null 2>&1 || fail "$name is still known to dpkg after the purge"
done
left=()
while IFS= read -r path; do
  [[ $path != /. ]] && [[ -e $path || -L $path ]] || continue
  # Directories the system keeps for other packages (or links to them, as /lib is on a merged
  # /usr).
  [[ -d $path && -n $(dpkg -S "$(realpath "$path")" 2>/dev/null) ]] && continue
  left+=("$path")
done <<<"$owned"
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
! ldconfig -p | grep -q libvelnor || fail "the loader's cache still lists libvelnor"
[[ ! -e /var/lib/velnor-printer-app ]] || fail "the purge left /var/lib/velnor-printer-app"
echo "installed, ran the README's examples, purged cleanly"
