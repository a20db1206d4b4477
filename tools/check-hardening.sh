#!/usr/bin/env bash
# Reads how the shipped files of one architecture were built:
#   check-hardening.sh <unpacked package root> <package build dir> <binutils prefix>
# The packaged (stripped) files: programs position-independent (static-pie
# when static), relocations read-only and bound at start (RELRO, BIND_NOW),
# no executable stack. The same files unstripped in the build tree: our own
# functions call the stack protector's failure path and fortified C library
# calls. Prints one line per fault on stderr; exits 1 on any.
set -euo pipefail
tree=$1 build=$2 prefix=$3
status=0
fail() {
  echo "hardening: $*" >&2
  status=1
}

layout() { # <file> <program|library>
  local file=$1 kind=$2 headers segments dynamic
  headers=$("${prefix}readelf" -h "$file")
  segments=$("${prefix}readelf" -l -W "$file")
  dynamic=$("${prefix}readelf" -d "$file")
  grep -q 'GNU_STACK' <<<"$segments" || fail "$file: no GNU_STACK header (executable stack)"
  if grep 'GNU_STACK' <<<"$segments" | grep -q 'RWE'; then fail "$file: executable stack"; fi
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$file: no RELRO"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$file: no BIND_NOW"
  [ "$kind" = program ] || return 0
  grep -Eq 'Type:[[:space:]]+DYN' <<<"$headers" && grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic" ||
    fail "$file: not position-independent"
}

# Our own functions (C++ names outside the standard library) that call
# <callee pattern>, counted in the disassembly of the unstripped file.
own_callers() { # <file> <callee regex>
  "${prefix}objdump" -d --no-show-raw-insn "$1" |
    awk -v callee="$2" '
      /^[0-9a-f]+ <.*>:$/ { fn = $2; gsub(/[<>:]/, "", fn); next }
      $0 ~ "<" callee ">" && fn ~ /^_Z/ && fn !~ /^_Z(N|NK)?(St|9__gnu_cxx|10__cxxabiv1|S[a-z])/ { hit[fn] = 1 }
      END { print length(hit) }'
}

code() { # <unstripped file>
  local file=$1 n
  n=$(own_callers "$file" '__stack_chk_fail(@plt)?')
  [ "$n" -gt 0 ] || fail "$file: none of our functions has a stack protector"
  n=$(own_callers "$file" '__[a-z0-9_]+_chk(@plt)?')
  [ "$n" -gt 0 ] || fail "$file: none of our functions calls a fortified C library function"
}

for program in vxboot vxrecords; do
  shipped=$tree/usr/sbin/$program
  [ -e "$shipped" ] || { fail "$shipped: missing"; continue; }
  layout "$shipped" program
  # static-pie: no dynamic loader, yet position-independent.
  if "${prefix}readelf" -l -W "$shipped" | grep -q INTERP; then fail "$shipped: not static"; fi
  code "$(find "$build/src" -name "$program" -type f -perm -u+x | head -n 1)"
done
library=$tree/usr/lib/vxboot/libvx-menukey.so
if [ -e "$library" ]; then
  layout "$library" library
  code "$build/src/menukey/libvx-menukey.so"
else
  fail "$library: missing"
fi
exit $status
