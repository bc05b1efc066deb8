// When a connect that nothing has answered yet makes a fresh attempt, for the session's connect
// and the search's alike: one figure, so the two cannot drift apart. Any thread.
#pragma once

#include <array>

namespace net {

// In ms from the connect's start, each a new socket and a new SYN. The system resends a lost SYN
// only after 1 s and again after 3 s, so a 2 s connect would otherwise get two chances on a lossy
// link; the search dials on the same times.
inline constexpr std::array<int, 2> kConnectRetryMs = {300, 600};

}  // namespace net
