#!/usr/bin/env bash
# What vx-menukey asks of the host's dynamic linker: exactly the wrapped
# functions exported, every fortified or 64-bit entry point of them that
# Debian's C library offers on either architecture among them, no C++
# runtime, and no glibc symbol version newer than GLIBC_2.17 on either
# architecture, so that it loads into older firmware.
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0
fail() {
  echo "menukey-symbols: $*" >&2
  status=1
}

expected="__open64_2 __open_2 __openat64_2 __openat_2 __read_chk close close_range closefrom dup2 dup3 ioctl open open64 openat openat64 read"
# The calls wrapped, and the C library's plain aliases of them that no header
# declares, so that no program calls them.
wrapped_calls="open openat read close close_range closefrom dup2 dup3 ioctl"
unwrapped_aliases="__close __dup2 __open __open64 __read"

listed() {
  local name=$1
  shift
  [[ " $* " == *" $name "* ]]
}

# Each public entry point of a wrapped call in the C library (the call
# itself, its 64-bit variant, its fortified _2 or _chk variant) is wrapped.
check_libc() {
  local libc=$1
  if [ ! -e "$libc" ]; then
    fail "$libc: missing (tools/setup.sh installs it)"
    return
  fi
  local names call name
  names=$(nm -D --defined-only "$libc" | awk '$3 !~ /GLIBC_PRIVATE/ {sub(/@.*/, "", $3); print $3}' | sort -u)
  for call in $wrapped_calls; do
    for name in $(grep -E "^(__)?${call}(64)?(_2|_chk)?\$" <<<"$names"); do
      listed "$name" $expected || listed "$name" $unwrapped_aliases || fail "$libc defines $name, which is not wrapped"
    done
  done
}

check_libc /lib/x86_64-linux-gnu/libc.so.6
check_libc /usr/aarch64-linux-gnu/lib/libc.so.6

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

# Every GLIBC_x.y version each library refers to, from the symbol table and
# the version needs: none newer than GLIBC_2.17 (glibc_versions.hpp), as the
# packages' Depends say.
for built in build/native/src/menukey/libvx-menukey.so: build/aarch64/src/menukey/libvx-menukey.so:aarch64-linux-gnu-; do
  lib=${built%:*} prefix=${built##*:}
  [ -e "$lib" ] || continue
  versions=$( { "${prefix}readelf" -V -W "$lib"; "${prefix}objdump" -T "$lib"; } |
    grep -o 'GLIBC_[0-9][0-9.]*' | sort -u -V)
  newest=$(printf '%s\n' $versions GLIBC_2.17 | sort -V | tail -n 1)
  [ "$newest" = GLIBC_2.17 ] || fail "$lib needs $(echo $versions)"
done

# The fortified stand-in host really calls the checking variants.
fortified=build/native/tests/menukey_host_fortify
if [ -e "$fortified" ]; then
  # Read the table once: grep -q closing the pipe early would make readelf
  # die of SIGPIPE, which pipefail reports as a failure.
  symbols=$(readelf --dyn-syms -W "$fortified")
  for name in __open_2 __open64_2 __openat_2 __openat64_2 __read_chk; do
    grep -q " $name@" <<<"$symbols" || fail "$fortified does not call $name"
  done
fi

[ $status -eq 0 ] && echo "menukey-symbols: ok"
exit $status
