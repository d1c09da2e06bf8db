#!/bin/sh
# Draws the README's pictures: for each shipped example, the object side by
# side (face normals left, its normal map right) as shipped, and again after
# QX Update VNormals; and the smoothing rule next to edge fans
# (scripts/edge_fan_picture.py, needs python3). The examples themselves come
# from examples/make_examples.py.
# Needs a build (scripts/build.sh); QX_BUILD_DIR picks another build folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QX_BUILD_DIR:-$root/build}"
shadeloom="$build/bin/shadeloom"
mkdir -p "$root/docs"
for example in bevelled_box cylinder; do
    "$shadeloom" render "$root/examples/$example.json" --side-by-side --size 400x300 \
        -o "$root/docs/${example}_before.png"
    "$shadeloom" run QX_UpdateVNorms "$root/examples/$example.json" \
        --render "$root/docs/${example}_after.png" --render-side-by-side --render-size 400x300
done
python3 "$root/scripts/edge_fan_picture.py" "$shadeloom" "$root/docs/smoothing_rule.png"
