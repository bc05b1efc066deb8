// The restart session's limits: every wait has one. TForm1's settings start from them, and the
// texts that state one are built from it. Constants; any thread.
#pragma once

// Lookup and connect together: the window cannot react meanwhile.
inline constexpr int kConnectLimitMs = 2000;
// Silence from the player, and a line or reply the player does not take.
inline constexpr int kSilenceLimitMs = 30000;
// While the player has said nothing on a connection, not even its negotiation, a fresh one is
// dialled beside it this long after its connect, and again each time this passes: on a lossy
// link the player may never have learnt of the first (our handshake's end lost, its late resend
// after the silence limit). The first connection stays open for the whole silence limit, so a
// player that is only slow is still heard there.
inline constexpr int kFirstWordLimitMs = 4000;
// The whole session, from the connect to the player's close. A real one takes under 2 s; twice
// the silence limit still lets a slow player be slow once and finish, and ends one that drips a
// byte now and then (never silent long enough for the silence limit) within a minute.
inline constexpr int kSessionLimitMs = 2 * kSilenceLimitMs;
