#!/usr/bin/env bash
# The real desktop program on the demo desk grown to 10,000 accounts and
# 100,000 positions, on a virtual screen: prints the time from start to the
# login dialog, from the login to the filled account tree, the memory after
# the login and, minute by minute, while the twelve instruments tick, and the
# processor time used while ticking. Targets: start-up under 1 s, login to the
# filled tree under 1 s, memory under 200 MB and not growing, under one core.
#
#   bench/desk-demo.sh [minutes of ticks, default 10] [accounts] [positions]
#
# Takes as long as it is told: CI builds what it needs but never runs it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
minutes=${1:-10} accounts=${2:-10000} positions=${3:-100000}
source "$top/scripts/desk-tree.sh"

work=$(mktemp -d)
server=
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
python3 "$top/tests/server/scenarios/make-demo.py" --accounts "$accounts" --positions "$positions" \
  --out "$work/big.json"
cp -r "$build/tree" "$work/tree"
start_test_server "$work/big.json" "$work/server.log" $((minutes * 60 + 300)) || exit 1
point_tree_at "$work/tree" "$address"

cat > "$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -u
cd "$TREE/bin"
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
rss_mb() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status"; }
# Processor time of the program in clock ticks (user + system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
started=$(now_ms)
./tollen_desk & pid=$!
# Polled every 10 ms: xdotool's own --sync waits half a second between looks.
login=
for _ in $(seq 2000); do
  login=$(xdotool search --onlyvisible --name '^Tollen$' 2>/dev/null | head -1)
  [ -n "$login" ] && break
  sleep 0.01
done
[ -n "$login" ] || { echo "no login dialog"; kill $pid; exit 1; }
echo "start-up to the login dialog: $(( $(now_ms) - started )) ms"
xdotool windowfocus --sync "$login"
sleep 0.5
xdotool type --delay 20 risk01
xdotool key Tab
xdotool type --delay 20 pw01
pressed=$(now_ms)
date +%H:%M:%S.%N > "$WORK/pressed"
xdotool key Return
# Each account reaching the tree makes the program ask for its funds and
# positions (the tree itself is timed from the program's log below).
asked() { grep -c ': reqSubscribeInvestorPosition ' "$SERVER_LOG"; }
for _ in $(seq 1800); do
  [ "$(asked)" -ge "$ACCOUNTS" ] && break
  sleep 0.1
done
echo "login to every account's positions asked for: $(asked) of $ACCOUNTS after $(( $(now_ms) - pressed )) ms"
sleep 10
echo "memory 10 s after the login: $(rss_mb) MB"
ticks=$(getconf CLK_TCK)
before=$(cpu_ticks) since=$(now_ms)
for minute in $(seq "$MINUTES"); do
  sleep 60
  echo "memory after $minute min of ticks: $(rss_mb) MB"
done
used=$(( $(cpu_ticks) - before )) wall=$(( $(now_ms) - since ))
echo "positions asked for by the end: $(asked) of $ACCOUNTS accounts"
awk -v used="$used" -v ticks="$ticks" -v wall="$wall" \
  'BEGIN { printf "processor while ticking: %.1f %% of one core\n", 100 * used / ticks / (wall / 1000) }'
import -window root "$WORK/desk-demo.png" 2>/dev/null
# Closed by its window, so that its log is written out whole.
main=$(xdotool search --onlyvisible --name '^risk01$' | head -1)
for _ in 1 2 3 4; do
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove --sync $((X + WIDTH - 15)) $((Y + 15)) click 1
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null || break
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 0
SESSION
chmod +x "$work/session.sh"

echo "grown demo: $accounts accounts, $positions positions; $minutes min of ticks"
WORK=$work TREE=$work/tree SERVER_LOG=$work/server.log MINUTES=$minutes ACCOUNTS=$accounts \
  xvfb-run -a -s '-screen 0 1600x900x24' "$top/tests/desk/shell/with-secret-store.sh" "$work/session.sh"
# The tree as the program saw it, from its own log: the link reported up (the
# login request goes out then), the login answered, and the last account put
# into the tree, each after the login was pressed.
logged() { cat "$work"/tree/log/*.log | grep "$1" | sed -n "${2}p" | sed -n 's/^\[\([0-9:.]*\)\].*/\1/p'; }
since_pressed() {
  [ -z "$2" ] || awk -v a="$(cat "$work/pressed")" -v b="$2" -v what="$1" \
    'function s(t, p) { split(t, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
     BEGIN { printf "login to %s (its log): %d ms\n", what, 1000 * (s(b) - s(a)) }'
}
since_pressed "the link reported up" "$(logged '连接上服务器' 1)"
since_pressed "the login answer" "$(logged '响应登录请求' 1)"
since_pressed "the first account in the tree" "$(logged '收到账号 Account:' 1)"
since_pressed "the last account in the tree" "$(logged '收到账号 Account:' '$')"
[ -z "${TOLLEN_SHOT_DIR:-}" ] || cp "$work/desk-demo.png" "$work"/tree/log/*.log "$TOLLEN_SHOT_DIR"/ 2>/dev/null || true
