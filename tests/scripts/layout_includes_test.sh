#!/usr/bin/env bash
# Neither layout includes the other (the phone screens nothing of the desktop, the desktop
# nothing of the phone screens), and the shared widgets include neither: what both layouts
# use lives in app/widgets.
# Prints each include that breaks this and fails.
set -uo pipefail
root=$1
failed=0
check() { # <folder> <folder it must not include>
  local found
  found=$(grep -rnE "^#include \"$2/" "$root/$1" --include='*.cpp' --include='*.h')
  if [ -n "$found" ]; then
    echo "$1 includes $2:"
    echo "$found"
    failed=1
  fi
}
check app/screens app/desktop
check app/desktop app/screens
check app/widgets app/desktop
check app/widgets app/screens
exit $failed
