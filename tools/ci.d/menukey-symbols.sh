#!/usr/bin/env bash
# What vx-menukey asks of the host's dynamic linker: exactly the ten wrapped
# functions exported, no C++ runtime, and on aarch64 no glibc symbol version
# newer than GLIBC_2.17, so that it loads into older firmware.
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0
fail() {
  echo "menukey-symbols: $*" >&2
  status=1
}

expected="__open64_2 __open_2 __read_chk close ioctl open open64 openat openat64 read"

check_library() {
  local lib=$1 readelf=$2
  if [ ! -e "$lib" ]; then
    fail "$lib: not built"
    return
  fi
  local exported
  exported=$("$readelf" --dyn-syms -W "$lib" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && $8 != "" {print $8}' |
    sed 's/@.*//' | sort | tr '\n' ' ' | sed 's/ $//')
  [ "$exported" = "$expected" ] || fail "$lib exports: $exported"
  if "$readelf" -d "$lib" | grep -E 'NEEDED.*(libstdc\+\+|libgcc_s)'; then
    fail "$lib needs the C++ runtime"
  fi
}

check_library build/native/src/menukey/libvx-menukey.so readelf
check_library build/aarch64/src/menukey/libvx-menukey.so aarch64-linux-gnu-readelf

# Every GLIBC_x.y version the aarch64 library refers to, from the symbol
# table and the version needs.
aarch64=build/aarch64/src/menukey/libvx-menukey.so
if [ -e "$aarch64" ]; then
  versions=$( { aarch64-linux-gnu-readelf -V -W "$aarch64"; aarch64-linux-gnu-objdump -T "$aarch64"; } |
    grep -o 'GLIBC_[0-9][0-9.]*' | sort -u -V)
  newest=$(printf '%s\n' $versions GLIBC_2.17 | sort -V | tail -n 1)
  [ "$newest" = GLIBC_2.17 ] || fail "$aarch64 needs $(echo $versions)"
fi

# The fortified stand-in host really calls the checking variants.
fortified=build/native/tests/menukey_host_fortify
if [ -e "$fortified" ]; then
  for name in __open_2 __read_chk; do
    readelf --dyn-syms -W "$fortified" | grep -q " $name@" || fail "$fortified does not call $name"
  done
fi

[ $status -eq 0 ] && echo "menukey-symbols: ok"
exit $status
