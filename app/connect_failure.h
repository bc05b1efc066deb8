// The user's words for a failed connect, and the lines that state a limit in whole seconds.
// Pure computations over what the connect met; main thread (the resolver's calls are its).
#pragma once

#include <string>
#include <string_view>

#include "platform/net/local_address.h"
#include "platform/net/tcp_client.h"

// The cause line for a connect to Host that failed with Failure: what it met in the user's
// words; an address outside this computer's networks is said instead when nothing answered.
// ConnectLimitMs is the limit a slow lookup ran into.
std::string ConnectFailureCause(TConnectFailure Failure, std::string_view Host, const TResolverCalls& Resolver,
                                int ConnectLimitMs);

// Start, the limit in whole seconds (rounded up, as the user was told it), End.
std::string LimitLine(std::string_view Start, int LimitMs, std::string_view End);
