#!/bin/sh
# Runs a command (the connection suite, or the Windows runner) in a network namespace of its own
# with only loopback, whose nftables rules lose the first packets of the handshake to a few
# ports the suite's TcpClientLoss cases listen on; NDAS_CONNECT_LOSS=1 tells them the rules are
# there. Each rule counts the SYNs (or SYN-ACKs) of its port alone, from 0:
#   2301  the first two SYNs are lost
#   2302  the first two SYN-ACKs are lost
#   2303  the first SYN is lost, the second refused (reset), the third lost, the rest pass
#   2304  the second SYN is refused, every other one lost
# A Windows runner started here stays in this namespace (its Wine server makes the sockets).
# Exits 77 (skipped) without root or the tools.
# Usage: tests/net/connect-loss.sh COMMAND [arguments...]
set -eu
skip() { echo "skipped: $*"; exit 77; }
if [ "${NDAS_CONNECT_LOSS:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root for a namespace of its own"
  for tool in unshare ip nft; do command -v "$tool" >/dev/null 2>&1 || skip "needs $tool"; done
  unshare -n true 2>/dev/null || skip "cannot make a network namespace here"
  exec unshare -n env NDAS_CONNECT_LOSS=1 sh "$0" "$@"
fi

ip link set lo up
nft -f - <<'RULES'
table inet loss {
  chain refuse { reject with tcp reset; }
  chain input {
    type filter hook input priority 0;
    tcp dport 2301 tcp flags & (syn | ack) == syn numgen inc mod 1000000 < 2 drop
    tcp dport 2303 tcp flags & (syn | ack) == syn numgen inc mod 1000000 vmap { 0 : drop, 1 : jump refuse, 2 : drop }
    tcp dport 2304 tcp flags & (syn | ack) == syn numgen inc mod 1000000 vmap { 1 : jump refuse }
    tcp dport 2304 drop
  }
  chain output {
    type filter hook output priority 0;
    tcp sport 2302 tcp flags & (syn | ack) == syn | ack numgen inc mod 1000000 < 2 drop
  }
}
RULES
export NDAS_IN_NETNS=1
"$@"
