#!/bin/bash
# Records what the built program does, so that a restructuring can show it
# changed nothing: every command (`run` with each server, `render`, `info`,
# batches, conversions between the formats, and failing cases) on the
# examples and a few made-up inputs. Each case leaves, in a folder of its
# own, its exit code, its standard output and error, and every file it wrote.
#
#   scripts/compare_behaviour.sh record BUILD_DIR OUT_DIR
#   scripts/compare_behaviour.sh compare OLD_DIR NEW_DIR
#
# `record` normalises the paths in the messages (the scratch folder and the
# build folder become <work> and <build>), so two builds in two places can be
# compared; `compare` lists the cases that differ and fails when any does.
set -u

usage() {
    echo "usage: $0 record BUILD_DIR OUT_DIR | compare OLD_DIR NEW_DIR" >&2
    exit 2
}

compare() {
    local old=$1 new=$2
    if diff -r "$old" "$new" >/dev/null; then
        echo "no differences: $(ls "$old" | wc -l) cases"
        return 0
    fi
    diff -rq "$old" "$new"
    echo "cases that differ:" >&2
    diff -rq "$old" "$new" | sed -E 's|^Files ([^ ]+) and .*|\1|;s|^Only in ([^:]+): (.*)|\1/\2|' |
        sed "s|^$old/||;s|^$new/||" | cut -d/ -f1 | sort -u >&2
    return 1
}

[ $# -eq 3 ] || usage
mode=$1
if [ "$mode" = compare ]; then
    compare "$2" "$3"
    exit $?
fi
[ "$mode" = record ] || usage

build=$(cd "$2" && pwd)
out=$3
root=$(cd "$(dirname "$0")/.." && pwd)
tool="$build/bin/shadeloom"
[ -x "$tool" ] || { echo "no $tool" >&2; exit 2; }
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

examples="$root/examples"
inputs="$work/inputs"
mkdir -p "$inputs"
cp "$examples"/*.json "$examples"/*.obj "$examples"/*.lwo "$inputs/"

# Made-up inputs: an OBJ with groups, maps and smoothing groups; a broken
# JSON; binary data under a text extension; a file of an unknown extension.
cat >"$inputs/made_up.obj" <<'EOF'
# a made-up object
o made_up
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 1
g sides
s 1
f 1/1/1 2/2/1 3/3/1 4/4/1
s 2
f 1/1 2/2 6/3 5/4
s off
f 2 3 6
EOF
printf '{"points": [[0,0,0], [1,0,0]], "polygons": [[0, 1, 7]]' >"$inputs/broken.json"
printf '\x00\x01\x02binary\xff\xfe\x00data\x00' >"$inputs/binary.obj"
printf '\x00\x01\x02binary\xff\xfe\x00data\x00' >"$inputs/binary.json"
echo "not an object" >"$inputs/object.xyz"
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n' >"$inputs/bad_index.obj"
printf 'FORM\0\0\0\x04LWOB' >"$inputs/older_lightwave.obj"

# One case: runs the command in a fresh folder with the inputs linked in,
# keeps everything it wrote beside its exit code and messages.
case_number=0
run_case() {
    local name=$1
    shift
    case_number=$((case_number + 1))
    local dir="$out/$(printf '%03d' $case_number)_$name"
    local cwd="$work/case"
    rm -rf "$cwd"
    mkdir -p "$cwd/out" "$dir"
    cp "$inputs"/* "$cwd/"
    (cd "$cwd" && "$@" <"${STDIN:-/dev/null}" >"$dir/stdout" 2>"$dir/stderr")
    echo $? >"$dir/exit_code"
    printf '%s\n' "$*" | sed "s|$build|<build>|g;s|$work|<work>|g" >"$dir/command"
    sed -i -E "s|$cwd|<work>|g;s|$work|<work>|g;s|$build|<build>|g;s|$root|<root>|g" "$dir/stdout" "$dir/stderr"
    # Timings and memory figures vary from run to run.
    sed -i -E 's/[0-9]+(\.[0-9]+)? ?(ms|s)\b/<time>/g;s/[0-9]+(\.[0-9]+)? ?(kB|MB|GB)\b/<size>/g' "$dir/stdout" "$dir/stderr"
    (cd "$cwd/out" && find . -type f | sort | while read -r f; do
        mkdir -p "$dir/files/$(dirname "$f")"
        cp "$f" "$dir/files/$f"
    done)
}

S="$tool"
servers="QX_UpdateVNorms QX_ClearVNorms QX_ClearSurfVNorms QX_EditSmGroups QX_SelBySmGroup"

run_case help "$S" --help
run_case version "$S" --version
run_case info "$S" info
run_case info_bad_plugin "$S" info --plugin missing.so
run_case run_help "$S" run --help
run_case render_help "$S" render --help
run_case unknown_command "$S" frob

for server in $servers; do
    for input in bevelled_box.json cylinder.json curve_among_faces.json cylinder.obj bevelled_box.lwo two_layers.lwo made_up.obj; do
        base=${input%.*}
        ext=${input##*.}
        run_case "run_${server}_${base}_${ext}" "$S" run "$server" "$input" -o "out/$base.$ext"
    done
done
run_case run_update_timings "$S" run QX_UpdateVNorms cylinder.json -o out/c.json --timings
run_case run_update_quiet "$S" run QX_UpdateVNorms cylinder.json -o out/c.json -q
run_case run_update_angle "$S" run QX_UpdateVNorms cylinder.json -o out/c.json --smoothing-angle 30
run_case run_update_mask "$S" run QX_UpdateVNorms cylinder.json -o out/c.json --groups-as-mask
run_case run_update_render "$S" run QX_UpdateVNorms bevelled_box.json -o out/box.json --render out/box.png --render-side-by-side
run_case run_edit_events "$S" run QX_EditSmGroups cylinder.json --events 'key 1; toggle "Update VNorms"; ok' -o out/grouped.json
run_case run_edit_snapshot "$S" run QX_EditSmGroups cylinder.json --events 'key 1; ok' --snapshot out/panel.png -o out/grouped.json
run_case run_select_events "$S" run QX_SelBySmGroup cylinder.json --events 'key 1; button "Select"' -o out/selected.json
run_case run_bad_events "$S" run QX_EditSmGroups cylinder.json --events 'button "No such"' -o out/grouped.json
run_case run_layers "$S" run QX_UpdateVNorms two_layers.lwo --layers 1 -o out/two.lwo

# Conversions: every input to every output format.
for input in bevelled_box.json cylinder.obj two_layers.lwo made_up.obj curve_among_faces.json; do
    base=${input%.*}
    for format in json obj lwo gltf glb; do
        run_case "convert_${base}_${input##*.}_to_$format" "$S" run QX_UpdateVNorms "$input" -o "out/$base.$format"
    done
done
STDIN="$inputs/cylinder.obj" run_case stdin_obj_to_json "$S" run QX_UpdateVNorms - --input-format obj --name piped -o out/piped.json
STDIN="$inputs/made_up.obj" run_case stdin_obj_to_stdout_obj "$S" run QX_UpdateVNorms - --input-format obj -o - --output-format obj
STDIN="$inputs/cylinder.json" run_case stdin_json_to_stdout_json "$S" run QX_UpdateVNorms - --input-format json -o -

# Batches.
run_case batch_json "$S" run QX_UpdateVNorms bevelled_box.json cylinder.json curve_among_faces.json --output-dir out
run_case batch_obj_jobs "$S" run QX_UpdateVNorms bevelled_box.json cylinder.obj made_up.obj --output-dir out --output-format obj --jobs 2
run_case batch_gltf "$S" run QX_ClearVNorms bevelled_box.json cylinder.obj --output-dir out --output-format gltf
run_case batch_item "$S" run QX_UpdateVNorms bevelled_box.json cylinder.json --output-dir out --batch-item 1
run_case batch_one_fails "$S" run QX_UpdateVNorms bevelled_box.json missing.json cylinder.json --output-dir out
run_case batch_same_name "$S" run QX_UpdateVNorms cylinder.json cylinder.obj --output-dir out

# Pictures.
for input in bevelled_box.json cylinder.obj two_layers.lwo; do
    run_case "render_${input%.*}" "$S" render "$input" -o "out/${input%.*}.png"
done
run_case render_view_size "$S" render bevelled_box.json -o out/v.png --view front --size 120x90
run_case render_side_by_side "$S" render cylinder.json -o out/s.png --side-by-side
run_case render_bad_view "$S" render cylinder.json -o out/s.png --view sideways
run_case render_missing "$S" render missing.json -o out/s.png

# Failing cases.
run_case bad_server "$S" run QX_NoSuchServer cylinder.json -o out/c.json
run_case missing_file "$S" run QX_UpdateVNorms missing.json -o out/c.json
run_case binary_obj "$S" run QX_UpdateVNorms binary.obj -o out/c.json
run_case binary_json "$S" run QX_UpdateVNorms binary.json -o out/c.json
run_case unknown_extension_in "$S" run QX_UpdateVNorms object.xyz -o out/c.json
run_case unknown_extension_out "$S" run QX_UpdateVNorms cylinder.json -o out/c.xyz
run_case broken_json "$S" run QX_UpdateVNorms broken.json -o out/c.json
run_case bad_index_obj "$S" run QX_UpdateVNorms bad_index.obj -o out/c.json
run_case lwob_under_obj_name "$S" run QX_UpdateVNorms older_lightwave.obj -o out/c.json
run_case no_output "$S" run QX_UpdateVNorms cylinder.json
run_case bad_activation_version "$S" run QX_UpdateVNorms cylinder.json -o out/c.json --activation-version 1
run_case output_dir_missing "$S" run QX_UpdateVNorms cylinder.json --output-dir out/none/deeper
run_case missing_plugin "$S" run QX_UpdateVNorms cylinder.json -o out/c.json --plugin missing.so

echo "$case_number cases recorded in $out"
