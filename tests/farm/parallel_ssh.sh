#!/bin/sh
# The README's recipes for a batch over many machines, run for real:
#   sh parallel_ssh.sh BIN_DIR EXAMPLES_DIR
# GNU parallel runs one shadeloom per object over ssh on an sshd of this
# test's own (127.0.0.1, a port of its own, a throwaway key, every file in a
# scratch folder), sending each input and bringing each output back; the
# outputs must equal those of a local batch, and the one failing object must
# fail the whole run with its name. Then the job-array recipe's tasks run one
# after the other, as a scheduler would start them, each on its share of the
# list through --files-from -: together they must save what the local batch
# saved. Exits 77 (skipped) with the reason when ssh, sshd, parallel or rsync
# are missing or sshd cannot start.
set -eu
bin=$(cd "$1" && pwd)
examples=$(cd "$2" && pwd)
totals=$(cd "$(dirname "$0")/../../scripts" && pwd)/batch_totals.awk
skip() {
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
for tool in ssh ssh-keygen parallel rsync; do
    command -v "$tool" >/dev/null 2>&1 ||
        skip "$tool is not installed (Debian packages openssh-client, openssh-server, parallel, rsync)"
done
sshd=/usr/sbin/sshd
[ -x "$sshd" ] || skip "$sshd is not installed (Debian package openssh-server)"
shadeloom="$bin/shadeloom"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qx_farm.XXXXXX")
sshd_pid=""
cleanup() {
    [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The machine: an sshd that lets this user in with a key made for the test.
ssh-keygen -q -t ed25519 -N '' -C qx-farm-host -f "$scratch/host_key"
ssh-keygen -q -t ed25519 -N '' -C qx-farm-user -f "$scratch/user_key"
cp "$scratch/user_key.pub" "$scratch/authorized_keys"
# Run as root, sshd wants the empty folder it confines its unprivileged part
# to; Debian's service makes it at each start, a machine without the service
# running has none.
if [ "$(id -u)" = 0 ] && [ ! -d /run/sshd ]; then
    mkdir -p -m 0755 /run/sshd || skip "sshd needs /run/sshd, which cannot be made"
fi
start_sshd() {
    cat >"$scratch/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $1
HostKey $scratch/host_key
AuthorizedKeysFile $scratch/authorized_keys
PidFile $scratch/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
EOF
    cat >"$scratch/ssh_config" <<EOF
Host 127.0.0.1
    Port $1
    IdentityFile $scratch/user_key
    IdentitiesOnly yes
    UserKnownHostsFile $scratch/known_hosts
    StrictHostKeyChecking accept-new
    BatchMode yes
    ConnectTimeout 10
EOF
    "$sshd" -D -e -f "$scratch/sshd_config" 2>"$scratch/sshd.log" &
    sshd_pid=$!
    tries=0
    while [ "$tries" -lt 50 ]; do
        kill -0 "$sshd_pid" 2>/dev/null || break
        ssh -F "$scratch/ssh_config" 127.0.0.1 true 2>/dev/null && return 0
        sleep 0.1
        tries=$((tries + 1))
    done
    kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
    sshd_pid=""
    return 1
}
port=$((20000 + $$ % 30000))
attempt=0
until start_sshd "$port"; do
    attempt=$((attempt + 1))
    [ "$attempt" -lt 5 ] || skip "sshd does not start on 127.0.0.1: $(tail -n 3 "$scratch/sshd.log" | tr '\n' ' ')"
    port=$((port + 997))
done

# The studio's side: its objects, one of which the update refuses.
local_dir="$scratch/studio"
mkdir -p "$local_dir/assets" "$local_dir/local"
for example in bevelled_box.lwo two_layers.lwo cylinder.obj bevelled_box.json curve_among_faces.json; do
    cp "$examples/$example" "$local_dir/assets/"
done
cd "$local_dir"
set +e
"$shadeloom" run QX_UpdateVNorms --output-dir local assets/* >local.log 2>&1
local_code=$?
set -e
[ "$local_code" = 1 ] || fail "the local batch exited with $local_code, not 1:
$(cat local.log)"

# The README's recipe, with this machine's login, the program's place and a
# folder in the scratch folder for --workdir.
find assets -type f | sort >assets.txt
mkdir -p out
set +e
parallel --ssh "ssh -F $scratch/ssh_config" --sshlogin 5/127.0.0.1 --workdir "$scratch/machine" \
    --transferfile {} --return out/{/} --cleanup --tag \
    "mkdir -p out && $shadeloom run QX_UpdateVNorms {} --output-dir out" :::: assets.txt >farm.log 2>&1
farm_code=$?
set -e
# GNU parallel exits with the number of objects that failed.
[ "$farm_code" = 1 ] || fail "the farm run exited with $farm_code, not 1 (one object fails):
$(cat farm.log)"
grep -q "^assets/curve_among_faces.json	.*assets/curve_among_faces.json: failed with exit code 1" farm.log ||
    fail "the farm run does not name the object that failed:
$(cat farm.log)"
for saved in local/*; do
    name=${saved#local/}
    [ -f "out/$name" ] || fail "the farm run brought no out/$name back:
$(cat farm.log)"
    cmp -s "$saved" "out/$name" || fail "out/$name differs from the local batch's"
done
[ "$(ls out | wc -l)" = "$(ls local | wc -l)" ] || fail "the farm run saved $(ls out) where the local batch saved $(ls local)"
[ ! -e "$scratch/machine/assets" ] || fail "--cleanup left the inputs on the machine"
# The objects' totals lines add up to the farm's, and it fails for the one.
check_totals() {
    set +e
    sum=$(awk -f "$totals" "$@")
    code=$?
    set -e
    [ "$code" = 1 ] && [ "$sum" = "5 objects: 4 saved, 1 refused" ] ||
        fail "batch_totals.awk over $* gave \"$sum\" and exit code $code, not \"5 objects: 4 saved, 1 refused\" and 1"
}
check_totals farm.log

# The job-array recipe: task T of N takes every N-th line of the list.
tasks=3
mkdir -p array
task=0
worst=0
while [ "$task" -lt "$tasks" ]; do
    set +e
    awk -v n="$tasks" -v t="$task" 'NR % n == t' assets.txt |
        "$shadeloom" run QX_UpdateVNorms --files-from - --output-dir array >"task-$task.log" 2>&1
    code=$?
    set -e
    [ "$code" -gt "$worst" ] && worst=$code
    task=$((task + 1))
done
[ "$worst" = 1 ] || fail "the job array's worst task exited with $worst, not 1:
$(cat task-*.log)"
grep -q "curve_among_faces.json: failed" task-*.log || fail "no task names the object that failed"
check_totals task-*.log
for saved in local/*; do
    cmp -s "$saved" "array/${saved#local/}" || fail "the job array's ${saved#local/} differs from the local batch's"
done
[ "$(ls array | wc -l)" = "$(ls local | wc -l)" ] || fail "the job array saved $(ls array) where the local batch saved $(ls local)"
echo "farm recipes: $(ls out | wc -l) objects saved over ssh on port $port and by $tasks array tasks, as the local batch saved them"
