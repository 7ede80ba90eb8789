#!/usr/bin/env bash
# Builds qolm-install and qolm-speak (optimised, in build-speak/), installs
# the text-to-speech server with its English voice into build-speak/device,
# and speaks the text through SAPI 5 into a WAV file that any player plays.
#
#   scripts/speak.sh "text to speak"              (writes speak.wav)
#   scripts/speak.sh -o hello.wav --events "Hello there."
#   scripts/speak.sh --ce5 "text to speak"        (through the CE 5 edition)
#
# --ce5, as the first option, installs and speaks through the CE 5 edition
# of the server (tl_sapi5_dv) in build-speak/device-ce5. The other options
# are qolm-speak's (see build-speak/tools/speak/qolm-speak --help); without
# -o the WAV file is speak.wav in the current folder. QOLM_JOBS sets
# the build's parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-speak
device=$build/device
edition=()
if [ "${1:-}" = "--ce5" ]; then
  shift
  device=$build/device-ce5
  edition=(--ce5)
fi

for tool in cmake ninja g++; do
  command -v "$tool" >/dev/null || { echo "speak: $tool is missing (see README.md, Set-up)" >&2; exit 1; }
done
if [ $# -eq 0 ]; then
  echo "usage: scripts/speak.sh [--ce5] [qolm-speak options] TEXT..." >&2
  exit 2
fi
echo "speak: building qolm-speak in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOLM_BENCH=OFF >/dev/null
cmake --build "$build" -j "${QOLM_JOBS:-$(nproc)}" --target qolm-install qolm-speak >/dev/null
"$build/tools/install/qolm-install" "${edition[@]}" --root "$device" >/dev/null

output=speak.wav
for arg in "$@"; do
  case $arg in -o|--output|--output=*) output= ;; esac
done
if [ -n "$output" ]; then
  set -- -o "$output" "$@"
fi
"$build/tools/speak/qolm-speak" --root "$device" "$@"
[ -z "$output" ] || echo "speak: wrote $output" >&2
