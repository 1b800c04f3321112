#!/usr/bin/env bash
# Peak memory and system calls of lumoctl's heavy commands on a fresh virtual
# scanner. For every command it prints the peak resident memory (from
# /usr/bin/time -v) next to the size of what the command produced and their
# ratio, and the system calls the command made (from strace -c -f): all of
# them, the failing openat calls apart (files searched for and not found),
# and per scanner command (lumoctl --count-commands) all calls and the futex
# calls, which count the hand-offs between threads.
#
# Fixed waits (flash times, motor checks) are skipped (LUMO_TIME_SCALE=0):
# they change how long a command takes, not what it does.
#
#   bench/overhead.sh [path/to/lumoctl]
#
# The default lumoctl is build/bench/src/cli/lumoctl (the Release build of
# the benchmarks). GNU time and strace are installed when missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lumoctl="${1:-$here/build/bench/src/cli/lumoctl}"
if [[ ! -x "$lumoctl" ]]; then
  echo "overhead.sh: no lumoctl at $lumoctl (build it: cmake --build build/bench --target lumoctl)" >&2
  exit 2
fi

need=()
[[ -x /usr/bin/time ]] || need+=(time)
command -v strace >/dev/null || need+=(strace)
if ((${#need[@]})); then
  echo "overhead.sh: installing ${need[*]}" >&2
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get install -y --no-install-recommends "${need[@]}" >&2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
state="$work/scanner.state"
# The firmware commands use a scanner of their own, so that the image
# commands run on the factory firmware.
firmware_state="$work/firmware.state"

# A firmware image of 1 MiB of S3 records over the main flash bank.
python3 - "$work/firmware.mot" <<'EOF'
import sys
base, size, step = 0x10000000, 0x100000, 32
with open(sys.argv[1], "w") as out:
    for offset in range(0, size, step):
        data = bytes((offset + i) * 7 & 0xFF for i in range(step))
        address = base + offset
        body = bytes([len(data) + 5]) + address.to_bytes(4, "big") + data
        out.write("S3" + body.hex().upper() + "%02X\n" % (~sum(body) & 0xFF))
    out.write("S70500000000FA\n")
EOF

# The raw data of a capture: lines x planes x (sides x width x 12 bits).
capture_lines=4096
capture_raw=$((capture_lines * 3 * 2 * 5616 * 12 / 8))

# name | state file | produced bytes ("file:PATH" for a file's size, or a number) | arguments
commands=(
  "tur|$state|0|tur"
  "firmware load 1 MiB|$firmware_state|0|firmware load --no-backup $work/firmware.mot"
  "identify|$state|0|identify"
  "firmware verify 1 MiB|$firmware_state|0|firmware verify $work/firmware.mot"
  "test-scan 600 colour|$state|file:$work/test.tif|test-scan --dpi 600 --color --out $work/test.tif"
  "scan-page 600 duplex|$state|file:$work/page.tif|scan-page --dpi 600 --duplex --out $work/page.tif"
  "capture 4096 colour duplex|$state|$capture_raw|capture --lines $capture_lines --color --duplex --out $work/capture.txt"
)

# No localisation file: the search for it is part of what is measured.
unset LUMO_LOC_FILE
export LUMO_TIME_SCALE=0
"$lumoctl" --virtual="$state" tur >/dev/null 2>&1 || true
# verify compares the flash with the file: load it first.
"$lumoctl" --virtual="$firmware_state" firmware load "$work/firmware.mot" >/dev/null 2>&1 ||
  { echo "overhead.sh: loading the firmware for verify failed" >&2; exit 1; }

printf '%-28s %9s %10s %8s %9s %8s %8s %8s %11s\n' command peak_MiB output_MiB peak/out syscalls commands sys/cmd futex/cmd openat_fail
for entry in "${commands[@]}"; do
  IFS='|' read -r name scanner produced arguments <<<"$entry"
  # shellcheck disable=SC2086
  /usr/bin/time -v -o "$work/time.txt" "$lumoctl" --virtual="$scanner" $arguments >/dev/null 2>"$work/stderr.txt" ||
    { echo "overhead.sh: '$name' failed:" >&2; tail -5 "$work/stderr.txt" >&2; exit 1; }
  peak_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  if [[ $produced == file:* ]]; then
    produced=$(stat -c %s "${produced#file:}")
  fi
  # shellcheck disable=SC2086
  strace -c -f -o "$work/strace.txt" "$lumoctl" --count-commands --virtual="$scanner" $arguments \
    >/dev/null 2>"$work/stderr.txt" || true
  scanner_commands=$(awk '/^virtual scanner: [0-9]+ commands$/ {print $3}' "$work/stderr.txt")
  # Columns: % time, seconds, usecs/call, calls, [errors], syscall.
  calls=$(awk '$NF == "total" {print $4}' "$work/strace.txt")
  failed_openat=$(awk '$NF == "openat" {print (NF == 6 ? $5 : 0)}' "$work/strace.txt")
  futex=$(awk '$NF == "futex" {print $4}' "$work/strace.txt")
  awk -v name="$name" -v peak="$peak_kib" -v out="$produced" -v calls="${calls:-0}" -v commands="${scanner_commands:-0}" \
    -v failed="${failed_openat:-0}" -v futex="${futex:-0}" 'BEGIN {
      ratio = out > 0 ? sprintf("%.2f", peak * 1024 / out) : "-"
      per = commands > 0 ? sprintf("%.1f", calls / commands) : "-"
      futexPer = commands > 0 ? sprintf("%.2f", futex / commands) : "-"
      printf "%-28s %9.1f %10.1f %8s %9d %8d %8s %8s %11d\n", name, peak / 1024, out / 1048576, ratio, calls, commands, per, futexPer, failed
    }'
done
