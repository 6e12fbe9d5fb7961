#!/usr/bin/env bash
# Runs a Windows program under Wine and passes on its exit status:
#   wine_run.sh PROGRAM.exe ARGS...
# ctest starts the unit tests of the Windows build through this. A
# WINEPREFIX from the environment is used as it is (scripts/windows.sh
# makes one per run); without one, the program gets a fresh prefix of its
# own, removed afterwards.
set -u
export WINEDEBUG=${WINEDEBUG:--all}
# Wine would offer to install Mono and Gecko into a new prefix; nothing
# here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix=$(mktemp -d)
  export WINEPREFIX=$own_prefix
fi
# Wine needs the program by its absolute path.
program=$(readlink -f "$1")
shift
wine "$program" "$@"
status=$?
if [ -n "$own_prefix" ]; then
  wineserver -k 2>/dev/null
  rm -rf "$own_prefix"
fi
exit $status
