#pragma once
// Whether the user's session bus runs: its address is in the environment or
// its socket lies in $XDG_RUNTIME_DIR. Connecting to it when not must not
// start one, so callers ask this first.
bool SessionBusKnown();
