#!/usr/bin/env bash
# A TURN relay on loopback for tests and local runs: coturn with a fresh shared secret and no other
# configuration. Only loopback is served and relayed to.
#
#   scripts/lib/coturn.sh start DIR [PORT]   start it; prints the murmelo-server options, one per line
#   scripts/lib/coturn.sh stop DIR           stop the relay started with that DIR
#
# DIR receives turn.secret (mode 0600), turnserver.pid and turnserver.log. Without PORT a free port is
# picked. The relay ports are a random block of 200 in 50000-59999 (MURMELO_TURN_MIN_PORT overrides).
set -euo pipefail

usage() { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

port_busy() { ss -Hlnu "sport = :$1" | grep -q . || ss -Hlnt "sport = :$1" | grep -q .; }

pick_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 20000))
    if ! port_busy "$port"; then echo "$port"; return; fi
  done
  echo "coturn: no free port found" >&2
  exit 1
}

start() {
  local dir="$1" port="${2:-}"
  command -v turnserver >/dev/null || { echo "coturn: turnserver is missing (apt-get install coturn)" >&2; exit 1; }
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  if [[ -f "$dir/turnserver.pid" ]] && kill -0 "$(cat "$dir/turnserver.pid")" 2>/dev/null; then
    echo "coturn: already running for $dir (pid $(cat "$dir/turnserver.pid"))" >&2
    exit 1
  fi
  [[ -n "$port" ]] || port="$(pick_port)"
  local min_port="${MURMELO_TURN_MIN_PORT:-$((50000 + (RANDOM % 50) * 200))}"
  local secret
  secret="$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  (umask 077 && printf '%s\n' "$secret" >"$dir/turn.secret")
  # A configuration file keeps the secret out of the process list.
  (umask 077 && cat >"$dir/turnserver.conf" <<EOF
listening-ip=127.0.0.1
relay-ip=127.0.0.1
listening-port=$port
min-port=$min_port
max-port=$((min_port + 199))
use-auth-secret
static-auth-secret=$secret
realm=murmelo.local
no-tls
no-dtls
no-cli
allow-loopback-peers
no-multicast-peers
pidfile=$dir/turnserver.pid
log-file=$dir/turnserver.log
simple-log
userdb=$dir/turndb
EOF
  )
  turnserver -c "$dir/turnserver.conf" >/dev/null 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/turnserver.pid"
  for _ in $(seq 1 50); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "coturn: turnserver exited; see $dir/turnserver.log" >&2
      exit 1
    fi
    if ss -Hlnu "sport = :$port" | grep -q .; then
      printf '%s\n' --turn-url "stun:127.0.0.1:$port" --turn-url "turn:127.0.0.1:$port?transport=udp" \
        --turn-url "turn:127.0.0.1:$port?transport=tcp" --turn-secret-file "$dir/turn.secret"
      return
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  echo "coturn: port $port did not open; see $dir/turnserver.log" >&2
  exit 1
}

stop() {
  local dir="$1"
  [[ -f "$dir/turnserver.pid" ]] || return 0
  local pid
  pid="$(cat "$dir/turnserver.pid")"
  # Only a turnserver we started: the pid file may be stale.
  if [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == "turnserver" ]]; then
    kill "$pid"
    for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$dir/turnserver.pid"
}

case "${1:-}" in
  start) [[ $# -ge 2 ]] || usage; start "$2" "${3:-}" ;;
  stop) [[ $# -eq 2 ]] || usage; stop "$2" ;;
  *) usage ;;
esac
