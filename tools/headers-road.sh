#!/bin/bash
# Get New Headers of a 200,000-article group beside two other newsreaders, all against
# one nnrpd on loopback serving the benchmark's kept spool, in alternating rounds:
#   tools/headers-road.sh [rounds] [bench build dir]     (defaults: 3, build-bench)
# Ours: the header road benchmark (bench_articles). slrn: enters the group from a
# fresh newsrc and quits once its article list is threaded (a hook file), on a
# pseudo-terminal (script). Pan: fetches the group's headers from a fresh home under
# an Xvfb of its own ("headers:" start argument); it does not quit, so its time ends
# when its group file is written, and it is ended then.
# Figures: wall seconds, processor seconds (user+system), peak resident MiB; beside
# ours the floors of the transfer alone and of writing the stored heads alone.
set -u
rounds=${1:-3}
build=${2:-build-bench}
bench=$build/bench/bench_articles
nnrpd=/usr/lib/news/bin/nnrpd
group=local.test.group0
for need in "$bench" "$nnrpd" /usr/bin/slrn /usr/bin/pan /usr/bin/Xvfb /usr/bin/script /usr/bin/time; do
    [ -x "$need" ] || { echo "missing: $need (make bench; Debian packages inn2 slrn pan xvfb)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/pelbo-headers-road-XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# The spool is built by the benchmark at its first run (and kept beside it).
spool=${PELBO_HEADERS_ROAD_SPOOL:-$(dirname "$bench")/headers-road-spool}
if [ ! -f "$spool/ready" ]; then
    "$bench" --benchmark_filter=XoverTransferFloor >/dev/null || exit 1
fi
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
INNCONF=$spool/nnrpd/etc/inn.conf "$nnrpd" -D -f -b 127.0.0.1 -p "$port" -n 2>"$work/nnrpd.err" &
pids+=($!)
for _ in $(seq 100); do (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=:$(head -1 "$work/display")

ours() {
    PELBO_HEADERS_ROAD_PORT=$port "$bench" --benchmark_filter='GetNewHeaders200k/0|XoverTransferFloor|XoverPipelinedFloor/5000|HeadBlocksWriteFloor' \
        --benchmark_format=json 2>/dev/null >"$work/ours.json"
    python3 - "$1" "$work/ours.json" <<'EOF'
import json, sys
for b in json.load(open(sys.argv[2]))["benchmarks"]:
    if "error_message" in b:
        print("round %s  %s: %s" % (sys.argv[1], b["name"], b["error_message"]))
    elif "GetNewHeaders" in b["name"]:
        print("round %s  pelbo  wall %.2f s  cpu %.2f s  peak %.0f MiB  %.0f B/header resident  %.0f B/header at the peak"
              % (sys.argv[1], b["real_time"] / 1000, b["cpu_s"], b["peak_rss_MiB"], b["resident_B/header"],
                 b["peak_B/header"]))
    elif "Pipelined" in b["name"]:
        print("round %s  floor  wall %.2f s  cpu %.2f s  (XOVER in %.0f chunks, each sent as the reply before it begins)"
              % (sys.argv[1], b["real_time"] / 1000, b["cpu_s"], b["commands"]))
    elif "HeadBlocks" in b["name"]:
        print("round %s  floor  wall %.2f s  cpu %.2f s  (the stored heads' %.0f MiB of blocks written alone)"
              % (sys.argv[1], b["real_time"] / 1000, b["cpu_s"], b["MiB"]))
    else:
        print("round %s  floor  wall %.2f s  cpu %.2f s  (XOVER over a plain socket, %.0f B/line)"
              % (sys.argv[1], b["real_time"] / 1000, b["cpu_s"], b["B/line"]))
EOF
}

slrn_round() {
    local home=$work/slrn$1
    mkdir -p "$home"
    printf '%s:\n' "$group" >"$home/.jnewsrc"
    cat >"$home/.slrnrc" <<EOF
set hostname "example.com"
set username "bench"
set realname "Bench"
set query_read_group_cutoff 0
set confirm_actions 0
interpret "$home/bench.sl"
EOF
    cat >"$home/bench.sl" <<'EOF'
define group_mode_startup_hook () { () = select_group (); }
define article_mode_startup_hook () { quit (0); }
EOF
    HOME=$home TERM=xterm /usr/bin/time -f '%e %U %S %M' -o "$home/time" \
        script -qfec "slrn --nntp -h 127.0.0.1:$port -n -f $home/.jnewsrc -i $home/.slrnrc" /dev/null \
        </dev/null >/dev/null 2>&1
    read -r wall user sys rss <"$home/time"
    awk -v r="$1" -v w="$wall" -v u="$user" -v s="$sys" -v m="$rss" \
        'BEGIN { printf "round %s  slrn   wall %.2f s  cpu %.2f s  peak %.0f MiB\n", r, w, u + s, m / 1024 }'
}

pan_round() {
    local home=$work/pan$1
    mkdir -p "$home"
    printf '%s:\n' "$group" >"$home/newsrc-1"
    cat >"$home/servers.xml" <<EOF
<?xml version="1.0" encoding="utf-8" ?>
<server-properties>
  <server id="1">
    <host>127.0.0.1</host>
    <port>$port</port>
    <username></username>
    <password></password>
    <expire-articles-n-days-old>0</expire-articles-n-days-old>
    <connection-limit>1</connection-limit>
    <newsrc>newsrc-1</newsrc>
    <rank>1</rank>
    <use-ssl>0</use-ssl>
  </server>
</server-properties>
EOF
    local start end pid size last=-1 file=$home/groups/$group
    start=$(date +%s.%N)
    PAN_HOME=$home HOME=$home DISPLAY=$display pan "headers:$group" >/dev/null 2>&1 &
    pid=$!
    # Done when the group file is there and stopped growing.
    for _ in $(seq 3000); do
        size=$(stat -c %s "$file" 2>/dev/null || echo -1)
        [ "$size" -gt 0 ] && [ "$size" = "$last" ] && break
        last=$size
        sleep 0.02
    done
    end=$(date +%s.%N)
    local ticks rss
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    rss=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null
    awk -v r="$1" -v a="$start" -v b="$end" -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v m="$rss" -v n="$size" \
        'BEGIN { printf "round %s  Pan    wall %.2f s  cpu %.2f s  peak %.0f MiB  (fetch and store; group file %.0f MiB)\n",
                 r, b - a - 0.02, t / hz, m / 1024, n / 1048576 }'
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
    ours "$round"
    slrn_round "$round"
    pan_round "$round"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
