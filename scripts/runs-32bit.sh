#!/bin/sh
# Whether this machine runs 32-bit x86 programs: some kernels have that emulation switched off,
# and then nothing i386 starts (Wine's 32-bit loader among them). The one place that decides it;
# needs nothing installed, so deps.sh can ask before it installs Wine's 32-bit side.
#   sh scripts/runs-32bit.sh     exit 0 when they run; else exit 1 and say why on standard output
# NDAS_NO_32BIT=1 answers no on any machine, to try the other path where 32-bit programs run.
set -u
if [ "${NDAS_NO_32BIT:-}" = 1 ]; then
  echo "NDAS_NO_32BIT=1 is set"
  exit 1
fi
program=$(mktemp /tmp/ndas-i386.XXXXXX) || { echo "no temporary file for the 32-bit probe"; exit 1; }
trap 'rm -f "$program"' EXIT
# The smallest i386 Linux program: an ELF header, one loadable segment, and exit(32) by int 0x80.
{
  printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000'
  printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000'
  printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000\000\000\000\000'
  printf '\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010'
  printf '\137\000\000\000\137\000\000\000\005\000\000\000\000\020\000\000'
  printf '\061\333\263\040\270\001\000\000\000\315\200'
} > "$program"
chmod +x "$program"
# Only the program itself exits 32. Where the kernel refuses it, the shell takes the file for a
# script of its own and fails otherwise.
"$program" >/dev/null 2>&1
[ $? -eq 32 ] && exit 0
echo "this machine's kernel runs no 32-bit programs (its 32-bit emulation is off)"
exit 1
