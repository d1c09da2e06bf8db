#!/bin/sh
# Draws the picture of the Select By Smooth Group panel that the README shows:
# the example cylinder (side in group 1, caps in groups 2 and 3) with groups 1
# and 3 switched on by their digit keys, just before "Select" is pressed.
# Needs a build (scripts/build.sh); QX_BUILD_DIR picks another build folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QX_BUILD_DIR:-$root/build}"
"$build/bin/shadeloom" run QX_SelBySmGroup "$root/examples/cylinder.json" \
    --events 'key 1; key 3; button "Select"' \
    --snapshot "$root/docs/select_panel.png"
