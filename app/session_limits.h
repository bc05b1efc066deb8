// The restart session's limits: every wait has one. TForm1's settings start from them, and the
// texts that state one are built from it. Constants; any thread.
#pragma once

// Lookup and connect together: the window cannot react meanwhile.
inline constexpr int kConnectLimitMs = 2000;
// Silence from the player, and a line or reply the player does not take.
inline constexpr int kSilenceLimitMs = 30000;
// A connection on which the player has said nothing, not even its negotiation, for this long is
// given up for a fresh one: on a lossy link its handshake may have completed only at the player's
// late resend, and then the player's first bytes come too late for the silence limit.
inline constexpr int kFirstWordLimitMs = 4000;
// The whole session, from the connect to the player's close. A real one takes under 2 s; twice
// the silence limit still lets a slow player be slow once and finish, and ends one that drips a
// byte now and then (never silent long enough for the silence limit) within a minute.
inline constexpr int kSessionLimitMs = 2 * kSilenceLimitMs;
