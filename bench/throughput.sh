#!/usr/bin/env bash
# Throughput and peak memory of one file sent over loopback by quillbay-cli, beside
# netcat moving the same file in the same run.
#
#   bench/throughput.sh [--size SIZE] [--rounds N] [--cli PATH]
#
# SIZE takes IEC suffixes (512M, 1G, 4G; default 1G); N rounds (default 3) alternate
# Quillbay and nc. The file is random bytes made once per run on tmpfs (/dev/shm), sent
# tmpfs to tmpfs. Prints MB/s (10^6 bytes per second, from the start of the sending
# process until both sides have exited), the ratio Quillbay/nc, and the peak resident
# memory of each process. The first received copy is compared byte for byte with the
# original. Runs in its own loopback-only network namespace (re-executes itself there),
# because the receiver announces itself as soon as it starts.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size_text=1G
rounds=3
cli=$root/build/src/cli/quillbay-cli
usage() { sed -n '5,6p' "$0" | sed 's/^# *//' >&2; exit 2; }
while [[ $# -gt 0 ]]; do
  case $1 in
    --size) size_text=${2:?}; shift 2 ;;
    --rounds) rounds=${2:?}; shift 2 ;;
    --cli) cli=${2:?}; shift 2 ;;
    -h | --help) usage ;;
    *) usage ;;
  esac
done
size=$(numfmt --from=iec "$size_text" 2>/dev/null) || { echo "not a size: $size_text" >&2; exit 2; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "not a number of rounds: $rounds" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "needs GNU time (Debian package time) for peak memory" >&2; exit 2; }
[[ -x $cli ]] || { echo "no quillbay-cli at $cli (build first, or pass --cli)" >&2; exit 2; }
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

# --- into a private namespace that has only loopback -----------------------------------
if [[ -z ${QUILLBAY_BENCH_NETNS:-} ]]; then
  args=(--size "$size_text" --rounds "$rounds" --cli "$cli")
  if [[ $(id -u) -eq 0 ]] && command -v ip >/dev/null; then
    ns="quillbay-bench-$$"
    ip netns add "$ns"
    trap 'ip netns del "$ns" 2>/dev/null || true' EXIT
    ip -n "$ns" link set lo up
    code=0
    QUILLBAY_BENCH_NETNS=$ns ip netns exec "$ns" bash "$0" "${args[@]}" || code=$?
    exit $code
  fi
  if unshare --user --map-root-user --net true 2>/dev/null; then
    exec env QUILLBAY_BENCH_NETNS=user unshare --user --map-root-user --net \
      sh -c 'ip link set lo up && exec bash "$@"' throughput "$0" "${args[@]}"
  fi
  echo "needs root (ip netns) or unprivileged user namespaces to run in a private network" >&2
  exit 2
fi
links=$(ip -o link show | awk -F': ' '{print $2}' | tr '\n' ' ')
[[ $links == "lo " ]] || { echo "refusing to run: this namespace has links besides lo: $links" >&2; exit 1; }

# --- files -------------------------------------------------------------------------------
work=$(mktemp -d -p /dev/shm quillbay-bench.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

need=$((size * 2 + 64 * 1024 * 1024))
free=$(($(stat -f -c '%a * %S' /dev/shm)))
((free > need)) || { echo "/dev/shm has $((free >> 20)) MiB free; this size needs $((need >> 20)) MiB" >&2; exit 1; }

echo "Making $size_text of random bytes in $work ..."
head -c "$size" /dev/urandom >"$work/source.bin"
mkdir "$work/out"
# The first writes of fresh memory cost more (the machine may be backing it for the
# first time); one unmeasured copy makes sure neither contender pays that alone.
cp "$work/source.bin" "$work/out/warm-up" && rm "$work/out/warm-up"

# measured STATS_FILE LIMIT_SECONDS COMMAND...: runs COMMAND under GNU time, which
# writes its peak resident memory (KiB) and exit code to STATS_FILE; stops it after
# LIMIT_SECONDS. (GNU time's own footprint, about 1 MiB, is the floor of the figure.)
measured() {
  local stats=$1 seconds=$2
  shift 2
  timeout -k 5 "$seconds" /usr/bin/time -f '%M %x' -o "$stats" "$@"
}

now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
limit=$((60 + size / (20 * 1024 * 1024)))   # even at 20 MB/s a run ends in time

listening() { [[ -n $(ss -Hltn "sport = :$1") ]]; }
wait_listening() {
  local port=$1 tries=200
  until listening "$port"; do
    ((--tries > 0)) || { echo "nothing listens on port $port after 10 s" >&2; return 1; }
    sleep 0.05
  done
}

# One transfer each; sets $elapsed_us, and the stats files hold memory and exit codes.
run_quillbay() {
  rm -f "$work/out/"* "$work"/*.stats
  measured "$work/receive.stats" "$limit" "$cli" receive --yes --max-files 1 --port 8888 --dir "$work/out" \
    >"$work/receive.log" 2>&1 &
  local receiver=$!
  pids+=("$receiver")
  wait_listening 8888
  local start
  start=$(now_us)
  measured "$work/send.stats" "$limit" "$cli" send --to 127.0.0.1 --port 8888 "$work/source.bin" \
    >"$work/send.log" 2>&1 || { echo "quillbay send failed:" >&2; cat "$work/send.log" >&2; return 1; }
  wait "$receiver" || { echo "quillbay receive failed:" >&2; cat "$work/receive.log" >&2; return 1; }
  elapsed_us=$(($(now_us) - start))
}

run_nc() {
  rm -f "$work/out/"* "$work"/*.stats
  measured "$work/nc-receive.stats" "$limit" sh -c 'exec nc -l 127.0.0.1 9999 >"$1"' nc "$work/out/source.bin" &
  local receiver=$!
  pids+=("$receiver")
  wait_listening 9999
  local start
  start=$(now_us)
  measured "$work/nc-send.stats" "$limit" sh -c 'exec nc -N 127.0.0.1 9999 <"$1"' nc "$work/source.bin" ||
    { echo "nc send failed" >&2; return 1; }
  wait "$receiver" || { echo "nc receive failed" >&2; return 1; }
  elapsed_us=$(($(now_us) - start))
}

rss_of() { tail -1 "$1" | awk '{print $1}'; }
mbps() { awk -v b="$size" -v us="$1" 'BEGIN { printf "%.0f", b / us }'; }
median() { sort -g | awk -v f="$1" '{ v[NR] = $1 } END { printf f "\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
row() { printf '%-10s %14s %10s %7s   %15s %15s   %12s %12s\n' "$@"; }

q_speeds=() n_speeds=() ratios=()
max_send=0 max_receive=0 max_nc_send=0 max_nc_receive=0
verified=no
echo
row round "quillbay MB/s" "nc MB/s" ratio "send peak RSS" "recv peak RSS" "nc send RSS" "nc recv RSS"
for round in $(seq 1 "$rounds"); do
  # Alternate which goes first, so neither always finds the caches warmer.
  if ((round % 2)); then order="quillbay nc"; else order="nc quillbay"; fi
  for who in $order; do
    if [[ $who == quillbay ]]; then
      run_quillbay
      q_us=$elapsed_us
      if [[ $verified == no ]]; then
        cmp -s "$work/source.bin" "$work/out/source.bin" || { echo "the received file differs from the original" >&2; exit 1; }
        verified=yes
      fi
      send_rss=$(rss_of "$work/send.stats") receive_rss=$(rss_of "$work/receive.stats")
    else
      run_nc
      n_us=$elapsed_us
      nc_send_rss=$(rss_of "$work/nc-send.stats") nc_receive_rss=$(rss_of "$work/nc-receive.stats")
    fi
  done
  q=$(mbps "$q_us") n=$(mbps "$n_us")
  ratio=$(awk -v a="$n_us" -v b="$q_us" 'BEGIN { printf "%.2f", a / b }')
  q_speeds+=("$q") n_speeds+=("$n") ratios+=("$ratio")
  ((send_rss > max_send)) && max_send=$send_rss
  ((receive_rss > max_receive)) && max_receive=$receive_rss
  ((nc_send_rss > max_nc_send)) && max_nc_send=$nc_send_rss
  ((nc_receive_rss > max_nc_receive)) && max_nc_receive=$nc_receive_rss
  row "$round" "$q" "$n" "$ratio" "$(mib "$send_rss")" "$(mib "$receive_rss")" "$(mib "$nc_send_rss")" "$(mib "$nc_receive_rss")"
done
rm -f "$work/out/"*

q_median=$(printf '%s\n' "${q_speeds[@]}" | median %.0f)
n_median=$(printf '%s\n' "${n_speeds[@]}" | median %.0f)
r_median=$(printf '%s\n' "${ratios[@]}" | median %.2f)
row median/max "$q_median" "$n_median" "$r_median" "$(mib "$max_send")" "$(mib "$max_receive")" "$(mib "$max_nc_send")" "$(mib "$max_nc_receive")"
echo
echo "File: $size_text ($size bytes), $rounds round(s), tmpfs to tmpfs over loopback; received copy verified: $verified"
goal() { if awk "BEGIN { exit !($2) }"; then echo "  met     $1"; else echo "  missed  $1"; fi; }
echo "Goals:"
goal "ratio quillbay/nc >= 1.0 (median $r_median)" "$r_median >= 1.0"
goal "sender peak RSS <= 64 MiB ($(mib "$max_send"))" "$max_send <= 65536"
goal "receiver peak RSS <= 64 MiB ($(mib "$max_receive"))" "$max_receive <= 65536"
