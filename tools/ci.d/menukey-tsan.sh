#!/usr/bin/env bash
# vx-menukey under ThreadSanitizer: the shim and the many-threaded stand-in
# host, both instrumented, with the gesture firing while the host's threads
# open, read and close in parallel. Any report fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/menukey-tsan
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=thread -Wall -Wextra -Werror)

clang++ "${flags[@]}" -fPIC -shared -fvisibility=hidden -fno-exceptions -fno-rtti \
  -Wl,--version-script=src/menukey/exports.map src/menukey/*.cpp -o "$out/libvx-menukey.so"
clang++ "${flags[@]}" -pthread tests/menukey_stress_host.cpp -o "$out/menukey_stress_host"

printf '\x90\x31\x7f\x90\x51\x7f' > "$out/port"
printf 'echo back "$1"\n' > "$out/back.sh"
for hold in 0 5; do
  result=$(env LD_PRELOAD="$PWD/$out/libvx-menukey.so" VXMK_DEV="$out/port" \
    VXMK_BACK="$out/back.sh" VXMK_HOLD_MS=$hold TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
    "$out/menukey_stress_host" "$out/port")
  if [ "$(grep -c '^stress ok$' <<<"$result")" != 1 ] || [ "$(grep -c '^back ' <<<"$result")" != 1 ]; then
    echo "menukey-tsan: hold $hold ms: unexpected output:" >&2
    echo "$result" >&2
    exit 1
  fi
done
echo "menukey-tsan: no reports"
