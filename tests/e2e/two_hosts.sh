#!/usr/bin/env bash
# End to end across a real link: two hosts (network namespaces) on one bridge, each
# running quillbay-cli. Host 1 receives, host 2 discovers and sends.
#
#   two_hosts.sh PATH/TO/quillbay-cli
#
# Needs root (ip netns); exits 77 (skipped) otherwise. The namespaces are linked only
# to each other, so no packet of this test can reach a real network. Every wait has a
# deadline; everything started here is stopped on exit.
set -euo pipefail

SKIP=77
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:?usage: two_hosts.sh PATH/TO/quillbay-cli}
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
[[ -x $cli ]] || { echo "not an executable: $cli" >&2; exit 2; }

if [[ $(id -u) -ne 0 ]] || ! command -v ip >/dev/null; then
  echo "SKIP: needs root and iproute2 to create network namespaces" >&2
  exit $SKIP
fi

net=10.214.0
host1=$net.1
host2=$net.2
tag="qbe2e-$$"
ns_bridge=$tag-br ns1=$tag-1 ns2=$tag-2
work=$(mktemp -d -p /dev/shm quillbay-e2e.XXXXXX)
pids=()
failures=0

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # Anything else still inside the hosts was started from here too.
  for ns in "$ns1" "$ns2"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
  done
  for ns in "$ns1" "$ns2" "$ns_bridge"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- the LAN -------------------------------------------------------------------------
make_lan() {
  ip netns add "$ns_bridge" || return 1
  ip -n "$ns_bridge" link add br0 type bridge
  ip -n "$ns_bridge" link set br0 up
  local i ns
  for i in 1 2; do
    ns=$tag-$i
    ip netns add "$ns"
    ip link add veth0 netns "$ns" type veth peer name "port$i" netns "$ns_bridge"
    ip -n "$ns_bridge" link set "port$i" master br0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" link set veth0 up
    ip -n "$ns" addr add "$net.$i/24" brd + dev veth0
    # Lets 255.255.255.255 be sent at all; it still ends at the bridge.
    ip -n "$ns" route add default dev veth0
  done
}
if ! make_lan 2>"$work/lan.err"; then
  if ! ip netns list >/dev/null 2>&1 || grep -qiE 'permission|not permitted|read-only' "$work/lan.err"; then
    echo "SKIP: cannot create network namespaces here: $(head -1 "$work/lan.err")" >&2
    exit $SKIP
  fi
  cat "$work/lan.err" >&2
  exit 1
fi
# Each host has loopback and its link to the bridge, nothing else.
for ns in "$ns1" "$ns2"; do
  links=$(ip -n "$ns" -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | sort | tr '\n' ' ')
  [[ $links == "lo veth0 " ]] || { echo "unexpected links in $ns: $links" >&2; exit 1; }
done

# Arrays, not functions, so that "${on1[@]}" CMD & leaves CMD's own pid in $!.
on1=(ip netns exec "$ns1")
on2=(ip netns exec "$ns2")

# --- helpers -------------------------------------------------------------------------
check() { echo "--- $*"; }
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }

now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false when the time is up.
wait_until() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@" >/dev/null 2>&1; do
    (($(now_ms) < deadline)) || return 1
    sleep 0.05
  done
}

running() { [[ -e /proc/$1 ]] && [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) != Z ]]; }
not_running() { ! running "$1"; }

# finish PID SECONDS: waits for PID to end and sets $code to its exit code (124 and a
# kill when it outlives the deadline).
finish() {
  if wait_until "$2" not_running "$1"; then
    code=0
    wait "$1" || code=$?
  else
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    code=124
  fi
}

events() { python3 "$here/events.py" "$@"; }
has_text() { grep -qF -- "$2" "$1"; }

# start_receiver NAME ARG...: quillbay-cli receive on host 1, output in $work/NAME.out
# and NAME.err, standard input from the pipe NAME.in (held open here on fd 7 when the
# receiver asks). Sets $receiver to its pid; waits until it listens.
start_receiver() {
  local name=$1
  shift
  mkfifo "$work/$name.in"
  exec 7<>"$work/$name.in"
  "${on1[@]}" "$cli" receive --port 8888 --json "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" 7>&- &
  receiver=$!
  pids+=("$receiver")
  if ! wait_until 10 events "$work/$name.out" status=serverStarted; then
    echo "the receiver did not start:" >&2
    cat "$work/$name.err" >&2
    exit 1
  fi
}

# stop_receiver: SIGTERM, expecting a clean exit 0.
stop_receiver() {
  kill -TERM "$receiver" 2>/dev/null || true
  finish "$receiver" 10
  exec 7>&-
  [[ $code == 0 ]] && pass "receiver stopped by SIGTERM with exit 0" || fail "receiver exit code $code after SIGTERM"
}

# send_from_2 NAME SECONDS ARG...: quillbay-cli send on host 2 in the foreground,
# output (both streams) in $work/NAME.log; sets $code.
send_from_2() {
  local name=$1 seconds=$2
  shift 2
  "${on2[@]}" "$cli" send --to "$host1" "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  finish "$pid" "$seconds"
}

no_partial_files() { [[ -z $(find "$1" -name '.quillbay-*' -print -quit) ]]; }
nothing_stored_as() { [[ ! -e $1/$2 ]] && no_partial_files "$1"; }

mkdir -p "$work/files"
files=$work/files

# --- 1. discovery, a batch of three files, a send to a host that is not listening ----
check "discovery: host 2 finds host 1 by its announcement"
mkdir "$work/batch"
start_receiver batch --yes --dir "$work/batch"
"${on2[@]}" "$cli" discover >"$work/discover.out" 2>"$work/discover.err" &
discover=$!
pids+=("$discover")
if wait_until 10 grep -qE "^found  $host1  " "$work/discover.out"; then
  pass "found $host1: $(grep -m1 "^found  $host1" "$work/discover.out" | awk '{print $3}')"
else
  fail "no 'found  $host1' line within 10 s; discover printed:"
  cat "$work/discover.out" "$work/discover.err"
fi

check "batch: three files (empty, 6 MiB random, text) reach host 1 byte for byte"
: >"$files/empty.dat"
head -c $((6 * 1024 * 1024 + 17)) /dev/urandom >"$files/random.bin"
printf 'three files, one batch\n' >"$files/notes.txt"
batch_files=(empty.dat random.bin notes.txt)
send_from_2 batch-send 60 "${batch_files[@]/#/$files/}"
if [[ $code == 0 ]]; then pass "send exited 0"; else fail "send exited $code:"; cat "$work/batch-send.log"; fi
if wait_until 10 events "$work/batch.out" --count 3 status=completed direction=receive; then
  batch_ids=$(events "$work/batch.out" status=completed --print batchId | sort -u)
  if [[ -n $batch_ids && $(wc -l <<<"$batch_ids") == 1 ]]; then
    pass "one batch id for all three: $batch_ids"
  else
    fail "batch ids of the completed files: $(echo $batch_ids)"
  fi
  for i in 1 2 3; do
    name=${batch_files[i - 1]}
    stored=$(events "$work/batch.out" status=completed fileName="$name" --print message | head -1)
    if events "$work/batch.out" status=completed fileName="$name" currentIndex=$i batchCount=3 >/dev/null; then
      pass "$name is file $i of 3"
    else
      fail "$name not reported as file $i of 3: $(events "$work/batch.out" status=completed fileName="$name")"
    fi
    if [[ $stored == "$work/batch/$name" ]] && cmp -s "$files/$name" "$stored"; then
      pass "$name stored byte for byte ($(stat -c %s "$stored") bytes)"
    else
      fail "$name: stored as '$stored', which differs from the original"
    fi
  done
else
  fail "fewer than 3 completed events within 10 s:"
  cat "$work/batch.out"
fi
no_partial_files "$work/batch" && pass "no partial files left" || fail "partial files left: $(ls -A "$work/batch")"

check "discovery: host 1 is lost once it stops announcing"
stop_receiver
if wait_until 10 grep -qE "^lost   $host1  " "$work/discover.out"; then
  pass "lost $host1"
else
  fail "no 'lost   $host1' line within 10 s after the receiver stopped; discover printed:"
  cat "$work/discover.out"
fi
kill -INT "$discover" 2>/dev/null || true
finish "$discover" 10
[[ $code == 0 ]] && pass "discover stopped by SIGINT with exit 0" || fail "discover exit code $code after SIGINT"
if grep -q "^found  $host2 " "$work/discover.out"; then fail "host 2 found itself though it does not receive"; fi

check "send to a host where nothing listens fails"
send_from_2 refused 30 "$files/notes.txt"
[[ $code == 1 ]] && pass "send exited 1" || { fail "send exited $code:"; cat "$work/refused.log"; }

# --- 2. consent ----------------------------------------------------------------------
check "consent: the receiver's user declines, then accepts"
mkdir "$work/asked"
start_receiver asked --dir "$work/asked"
prompt="wants to send files to you. Do you want to accept? [y/N]"
"${on2[@]}" "$cli" send --to "$host1" "$files/notes.txt" >"$work/declined.log" 2>&1 &
sender=$!
pids+=("$sender")
if wait_until 10 has_text "$work/asked.err" "$prompt"; then
  pass "receiver asked: $(grep -oF -- "$prompt" "$work/asked.err" | head -1)"
  echo n >&7
  finish "$sender" 20
  [[ $code == 1 ]] && pass "declined send exited 1" || fail "declined send exited $code"
  if has_text "$work/declined.log" "The connection request was rejected by the target device."; then
    pass "sender says the request was rejected"
  else
    fail "no rejection text; send printed:"
    cat "$work/declined.log"
  fi
  [[ -z $(ls -A "$work/asked") ]] && pass "nothing stored" || fail "stored after declining: $(ls -A "$work/asked")"
else
  fail "the receiver did not ask within 10 s:"
  cat "$work/asked.err"
fi
asked_before=$(grep -cF -- "$prompt" "$work/asked.err" || true)
"${on2[@]}" "$cli" send --to "$host1" "$files/random.bin" >"$work/accepted.log" 2>&1 &
sender=$!
pids+=("$sender")
if wait_until 10 eval '(( $(grep -cF -- "$prompt" "$work/asked.err") > asked_before ))'; then
  echo y >&7
  finish "$sender" 30
  if [[ $code == 0 ]] && cmp -s "$files/random.bin" "$work/asked/random.bin"; then
    pass "accepted send exited 0 and the file arrived intact"
  else
    fail "accepted send exited $code; stored: $(ls -A "$work/asked")"
    cat "$work/accepted.log"
  fi
else
  fail "the receiver did not ask for the second request within 10 s"
fi
stop_receiver

# --- 3. busy, cancel -----------------------------------------------------------------
# The receiver's folder is on tmpfs (all of $work is), so a big file costs no disk.
mkdir "$work/inbox"
start_receiver inbox --yes --dir "$work/inbox"

check "busy: a second sender is turned away while a transfer is in the middle of its body"
stall_size=$((1024 * 1024))
head -c $stall_size /dev/urandom >"$files/stalled.bin"
"${on2[@]}" python3 "$here/stalling_sender.py" "$host1" 8888 stalled.bin $stall_size \
  "$work/stall.held" "$work/stall.go" "$files/stalled.bin" >"$work/stall.log" 2>&1 &
staller=$!
pids+=("$staller")
if wait_until 10 test -e "$work/stall.held" &&
  wait_until 10 events "$work/inbox.out" status=transferring fileName=stalled.bin; then
  pass "raw sender holds a transfer open after 64 KiB"
  send_from_2 busy 20 "$files/notes.txt"
  [[ $code == 1 ]] && pass "second send exited 1" || fail "second send exited $code"
  if has_text "$work/busy.log" "Sorry, the target device is busy with another connection."; then
    pass "second sender says the target is busy"
  else
    fail "no busy text in the second send's output:"
    cat "$work/busy.log"
  fi
  touch "$work/stall.go"
  finish "$staller" 20
  if [[ $code == 0 ]] && cmp -s "$files/stalled.bin" "$work/inbox/stalled.bin"; then
    pass "the held transfer then finished undisturbed and was confirmed"
  else
    fail "the held transfer ended with $code:"
    cat "$work/stall.log"
  fi
else
  fail "the raw sender did not get its transfer going:"
  cat "$work/stall.log" "$work/inbox.err"
fi

check "cancel: SIGINT to a send in the middle of a big file leaves nothing on the receiver"
truncate -s 4G "$files/sparse.img"
"${on2[@]}" "$cli" send --to "$host1" "$files/sparse.img" >"$work/cancel.log" 2>&1 &
sender=$!
pids+=("$sender")
if wait_until 20 events "$work/inbox.out" status=transferring fileName=sparse.img 'progress>0'; then
  kill -INT "$sender"
  finish "$sender" 20
  [[ $code == 1 ]] && pass "cancelled send exited 1" || fail "cancelled send exited $code"
  if wait_until 10 events "$work/inbox.out" status=error direction=receive message=error_unexpected_eof; then
    pass "receiver reported error_unexpected_eof"
  else
    fail "receiver reported no error_unexpected_eof:"
    tail -3 "$work/inbox.out"
  fi
  if wait_until 5 nothing_stored_as "$work/inbox" sparse.img; then
    pass "no file and no partial file left on the receiver"
  else
    fail "left on the receiver: $(ls -A "$work/inbox")"
  fi
else
  fail "the receiver never showed the big file in transfer:"
  tail -3 "$work/inbox.out"
  kill -KILL "$sender" 2>/dev/null || true
fi

check "the receiver takes the next file after the cancelled one"
send_from_2 after-cancel 20 "$files/notes.txt"
if [[ $code == 0 ]] && cmp -s "$files/notes.txt" "$work/inbox/notes.txt"; then
  pass "next send exited 0 and the file arrived"
else
  fail "next send exited $code:"
  cat "$work/after-cancel.log"
fi
stop_receiver

echo
if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
