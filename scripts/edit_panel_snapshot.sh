#!/bin/sh
# Draws the picture of the Set Smooth Groups panel that the README shows: the
# example cylinder (side in group 1, caps in groups 2 and 3, so all three show
# as mixed over the whole object) with group 4 switched on by its digit key,
# group 5 on its lower part with Shift held, and "Update VNorms" ticked.
# Needs a build (scripts/build.sh); QX_BUILD_DIR picks another build folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QX_BUILD_DIR:-$root/build}"
"$build/bin/shadeloom" run QX_EditSmGroups "$root/examples/cylinder.json" \
    --events 'key 4; keydown shift; key 5; keyup shift; toggle "Update VNorms"; cancel' \
    --snapshot "$root/docs/edit_panel.png"
