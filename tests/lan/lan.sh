# The test's own LAN, sourced by the LAN suites inside a network namespace the suite made itself
# (unshare -n). This namespace is "us": bridge br0 with 192.0.2.1/24 and bridge br1 with
# 198.51.100.1/24. Each host is a namespace of its own (unshare -n sleep) behind a veth whose
# other end is on a bridge:
#   192.0.2.77     the player emulator on port 23
#   192.0.2.20     port 23 closed: the host answers with a reset
#   192.0.2.30     port 23 accepts, but no login prompt shows (lan-peer)
#   192.0.2.31     port 23 accepts and never says a word (lan-peer silent)
#   198.51.100.77  a second player emulator
# Nobody holds any other address: a connect there gets no neighbour's answer, as on a real LAN.
# Documentation addresses only, never this machine's own network.
#
#   lan_up EMULATOR LAN-PEER RECORDS   builds it; what each host received goes to RECORDS/
#                                      (player-ADDRESS.log from the emulators, peer-ADDRESS.bin)
#   lan_networks one|several|none      one: br1 down; several: both up; none: br1 down and the
#                                      first player's link down (nobody holds its address then)
#   lan_extra NAME BRIDGE ADDRESS/PREFIX LOG COMMAND...
#                                      a host for one check; lan_extra_down NAME ends it
#   lan_player_nft RULES               nftables rules in the first player's namespace (an
#                                      empty RULES removes them)
#   lan_delay MS JITTER                puts the first player behind a link of MS +- JITTER ms
#                                      each way (vde_switch and wirefilter); lan_undelay
#   lan_filter WIREFILTER-OPTION...    the same with any of wirefilter's options (-l 10: 10 %
#                                      loss each way); lan_undelay ends it too; a lan_extra on
#                                      bridge lan-bd is behind that link too
#   lan_known PID DEVICE ADDRESS       we and the host in namespace PID (its DEVICE, ADDRESS)
#                                      know each other's hardware address
#   lan_down                           ends every host

lan_pids=""
lan_count=0

# BRIDGE ADDRESS/PREFIX [LOG COMMAND...]: a host; COMMAND, if given, runs in it with its output
# in LOG, and the host is ready once LOG says it listens.
lan_host() {
  lan_bridge=$1 lan_address=$2
  shift 2
  lan_count=$((lan_count + 1))
  unshare -n sleep 3600 &
  lan_pid=$!
  lan_pids="$lan_pids $lan_pid"
  lan_host_pids=$lan_pid
  # The veth may move only once the host has its namespace, not ours.
  while [ "$(readlink /proc/$lan_pid/ns/net)" = "$(readlink /proc/$$/ns/net)" ]; do sleep 0.01; done
  ip link add "h$lan_count" type veth peer name "p$lan_count"
  ip link set "p$lan_count" netns "$lan_pid"
  ip link set "h$lan_count" master "$lan_bridge" up
  nsenter -t "$lan_pid" -n sh -c "ip link set lo up && ip addr add $lan_address dev p$lan_count && ip link set p$lan_count up"
  [ $# -gt 0 ] || return 0
  lan_log=$1
  shift
  nsenter -t "$lan_pid" -n "$@" >"$lan_log" 2>&1 &
  lan_server=$!
  lan_pids="$lan_pids $lan_server"
  lan_host_pids="$lan_host_pids $lan_server"
  for _ in $(seq 100); do
    grep -q listening "$lan_log" && return 0
    sleep 0.05
  done
  echo "lan: ${lan_address%/*} did not start: $(cat "$lan_log")" >&2
  return 1
}

lan_up() {
  lan_emulator=$1 lan_peer=$2 lan_records=$3
  ip link set lo up
  for n in 0 1; do
    ip link add "br$n" type bridge
    ip link set "br$n" up
  done
  ip addr add 192.0.2.1/24 dev br0
  ip addr add 198.51.100.1/24 dev br1
  lan_host br0 192.0.2.77/24 "$lan_records/player-192.0.2.77.log" \
    "$lan_emulator" --test-lan --address 192.0.2.77 --sessions 0 || return 1
  lan_player_pid=$lan_pid
  lan_host br0 192.0.2.20/24
  lan_host br0 192.0.2.30/24 "$lan_records/peer-192.0.2.30.log" \
    "$lan_peer" 192.0.2.30 "$lan_records/peer-192.0.2.30.bin" || return 1
  lan_host br0 192.0.2.31/24 "$lan_records/peer-192.0.2.31.log" \
    "$lan_peer" 192.0.2.31 "$lan_records/peer-192.0.2.31.bin" silent || return 1
  lan_host br1 198.51.100.77/24 "$lan_records/player-198.51.100.77.log" \
    "$lan_emulator" --test-lan --address 198.51.100.77 --sessions 0 || return 1
  # Our own end of each veth must be forwarding before the first connect.
  sleep 0.3
}

lan_networks() {
  case $1 in
    one) ip link set h1 up && ip link set br1 down ;;
    several) ip link set h1 up && ip link set br1 up ;;
    none) ip link set h1 down && ip link set br1 down ;;
  esac
  # A port that has just come up forwards at once, but its carrier takes a moment.
  sleep 0.3
}

lan_extra() {
  lan_name=$1
  shift
  lan_host "$@" || return 1
  eval "lan_extra_$lan_name=\$lan_host_pids"
  # A search a moment ago asked for this address while nobody had it: its unanswered neighbour
  # entry would fail the next connects to the new host when its last probe runs out, mid-search.
  ip neigh flush to "${lan_address%/*}" 2>/dev/null
  sleep 0.3  # its port forwarding, as in lan_up
}

lan_extra_down() {
  for p in $(eval "echo \$lan_extra_$1"); do kill "$p" 2>/dev/null; done
  for p in $(eval "echo \$lan_extra_$1"); do while kill -0 "$p" 2>/dev/null; do sleep 0.05; done; done
}

lan_player_nft() {
  nsenter -t "$lan_player_pid" -n nft delete table inet lan 2>/dev/null
  [ -n "$1" ] || return 0
  printf 'table inet lan {\n%s\n}\n' "$1" | nsenter -t "$lan_player_pid" -n nft -f -
}

# The player's link from br0 to a bridge of its own with tap lan-da, through a hub and
# wirefilter to tap lan-db on br0. Both ends know each other's hardware address: a neighbour
# lookup through the delay would only add its round trip to the first connect, and a computer
# that talks to its player has it in its cache.
lan_delay() { lan_filter -d "$1+$2"; }

lan_filter() {
  lan_vde=$(mktemp -d)
  ip tuntap add dev lan-da mode tap
  ip tuntap add dev lan-db mode tap
  ip link add lan-bd type bridge
  ip link set lan-bd up
  ip link set h1 nomaster
  ip link set h1 master lan-bd up
  ip link set lan-da master lan-bd up
  ip link set lan-db master br0 up
  vde_switch --daemon --hub --tap lan-da --sock "$lan_vde/switch" --pidfile "$lan_vde/switch.pid" \
    </dev/null >"$lan_vde/switch.log" 2>&1
  setsid -f sh -c 'echo $$ >"$0/filter.pid"; sleep infinity | wirefilter -v "$0/switch:tap://lan-db" "$@"' \
    "$lan_vde" "$@" </dev/null >"$lan_vde/filter.log" 2>&1
  for _ in $(seq 100); do [ -s "$lan_vde/filter.pid" ] && [ -s "$lan_vde/switch.pid" ] && break; sleep 0.05; done
  lan_known "$lan_player_pid" p1 192.0.2.77
  sleep 0.3
}

lan_known() {
  ip neigh replace "$3" lladdr "$(nsenter -t "$1" -n ip -br link show dev "$2" | awk '{print $3}')" \
    dev br0 nud permanent
  nsenter -t "$1" -n ip neigh replace 192.0.2.1 lladdr "$(ip -br link show dev br0 | awk '{print $3}')" \
    dev "$2" nud permanent
}

# Waits (at most 5 s) until the first player holds no connection: a close still on its way
# through a delay, once through, leaves the emulator free for the next client.
lan_player_idle() {
  for _ in $(seq 100); do
    [ -z "$(nsenter -t "$lan_player_pid" -n ss -Htn state established '( sport = :23 )')" ] && return 0
    sleep 0.05
  done
  return 1
}

lan_undelay() {
  [ -n "${lan_vde:-}" ] || return 0
  lan_player_idle
  [ -s "$lan_vde/filter.pid" ] && kill -- "-$(cat "$lan_vde/filter.pid")" 2>/dev/null
  [ -s "$lan_vde/switch.pid" ] && kill "$(cat "$lan_vde/switch.pid")" 2>/dev/null
  ip link del lan-da 2>/dev/null
  ip link del lan-db 2>/dev/null
  ip link set h1 nomaster
  ip link set h1 master br0 up
  ip link del lan-bd 2>/dev/null
  ip neigh del 192.0.2.77 dev br0 2>/dev/null
  nsenter -t "$lan_player_pid" -n ip neigh del 192.0.2.1 dev p1 2>/dev/null
  rm -rf "$lan_vde"
  lan_vde=""
  sleep 0.3
}

lan_down() {
  lan_undelay
  for p in $lan_pids; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  lan_pids=""
}
