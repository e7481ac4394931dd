#!/usr/bin/env bash
# Starts the built program without hardware: a simulated multiplexer whose axes move, on a
# pseudo-terminal, and a synthetic camera. Called by `scripts/run.sh --demo`; on its own it runs
# an already built tree. Usage: scripts/run-demo.sh [tabulon binary]
#
# The demo keeps its files in build/demo: its own database (data/), in which the simulated device
# is the device of the last session, so the start-up reconnects it, user management is off and the
# synthetic camera is the chosen one; and a fixed link (device) to the simulator's terminal, whose
# own name changes from run to run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$root/build/src/shell/tabulon}"
simulator="$(dirname "$binary")/../../tools/device_simulator/tabulon-device-sim"
demo_dir="$root/build/demo"
data_dir="$demo_dir/data"
link="$demo_dir/device"
database="$data_dir/persistence-1.db"
mkdir -p "$data_dir"

# A slow stream: the program configures the device at connect and must not be flooded meanwhile.
"$simulator" --kind vornix-v3 --motion --stream-ms 200 --link "$link" </dev/null >"$demo_dir/simulator.txt" 2>&1 &
simulator_pid=$!
program_pid=""
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  if [ -n "$program_pid" ]; then kill -- "-$program_pid" 2>/dev/null || kill "$program_pid" 2>/dev/null || true; fi
  kill "$simulator_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
  grep -q '^TABULON_EXTRA_PORTS=' "$demo_dir/simulator.txt" && break
  kill -0 "$simulator_pid" 2>/dev/null || { cat "$demo_dir/simulator.txt" >&2; exit 1; }
  sleep 0.1
done

# The settings below live in the database the program makes: a first demo makes it in a start of
# its own, out of sight (its own display and session bus), and ends that start once the database
# is complete (the last table set up holds a row).
database_ready() {
  python3 - "$database" <<'EOF'
import sqlite3, sys
try:
    with sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True, timeout=2) as db:
        sys.exit(0 if db.execute("select count(*) from camera_overlay_config").fetchone()[0] else 1)
except sqlite3.Error:
    sys.exit(1)
EOF
}
if [ ! -f "$database" ]; then
  echo "run-demo: making the demo database in $data_dir" >&2
  # A session of its own, so that the bus, the display and the program end together.
  TABULON_DATA_DIR="$data_dir" setsid env -u TABULON_AUTOMATION -u WEBKIT_INSPECTOR_SERVER \
    dbus-run-session -- xvfb-run -a "$binary" >/dev/null 2>&1 &
  program_pid=$!
  for _ in $(seq 600); do
    database_ready && break
    sleep 0.1
  done
  # The whole session ends before the demo starts: a program still going would hold the camera port.
  kill -- "-$program_pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 -- "-$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  database_ready || { echo "run-demo: the program did not make its database in $data_dir" >&2; exit 1; }
fi
python3 - "$database" "$link" <<'EOF'
import sqlite3, sys
with sqlite3.connect(sys.argv[1], timeout=10) as db:
    db.execute("insert or replace into device_port (key, port) values (1, ?)", (sys.argv[2],))
    db.execute("insert or replace into camera_source (key, camera_index) values (1, 0)")
    # Off, so that nothing asks for a log-in and the bar shows the positions as the device sends them.
    for feature in ("user_management", "nonlinear_correction", "skew_correction"):
        db.execute("insert or replace into features (name, enabled) values (?, 0)", (feature,))
EOF

echo "run-demo: simulated device at $link, synthetic camera 0, data in $data_dir" >&2
TABULON_DATA_DIR="$data_dir" TABULON_EXTRA_PORTS="$link" \
  TABULON_SYNTHETIC_CAMERAS="${TABULON_SYNTHETIC_CAMERAS:-yuyv:640x480}" "$binary" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=""
exit "$status"
