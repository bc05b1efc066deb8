#!/bin/sh
# Switches the LAN of lan.sh to a layout (one, several, none): for the window suites, which
# look at each layout in one run. Inside the LAN's namespace only.
. "$(dirname "$0")/lan.sh"
lan_networks "$1"
