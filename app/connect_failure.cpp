// The connect-failure wording: every kind of failure named, the networks of this computer read
// for an address that nothing answered.
#include "app/connect_failure.h"

#include <cstdint>
#include <optional>

#include "app/texts.h"
#include "base/text.h"
#include "platform/net/local_networks.h"

namespace {

// The line that says the address lies outside every network of this computer, or nothing when
// it lies inside one (or this computer's networks are unknown). An interface's network is read by
// the search's rule (PrefixLength): a mask with a hole counts up to it.
std::optional<std::string> OutsideNetworksLine(std::uint32_t address, const TResolverCalls& calls) {
  if (!calls.Interfaces) return std::nullopt;
  std::vector<TIPv4Network> networks;
  for (const TIPv4Interface& i : calls.Interfaces()) {
    if (!i.Up) continue;
    const int prefix = PrefixLength(i.Mask);
    const TIPv4Network own{i.Address & MaskOfPrefix(prefix), prefix, {}};
    if ((address & MaskOfPrefix(prefix)) == own.Network) return std::nullopt;
    if (i.Loopback) continue;
    networks.push_back(own);
  }
  if (networks.empty()) return std::string(texts::kNoNetworks);
  return Joined({texts::kOutsideNetworksStart, JoinedList(networks, ", ", DottedNetwork), texts::kOutsideNetworksEnd});
}

}  // namespace

// Every kind is named, with no default, so that a new kind cannot go unworded.
std::string ConnectFailureCause(TConnectFailure Failure, std::string_view Host, const TResolverCalls& Resolver,
                                int ConnectLimitMs) {
  // Nothing answered: an address outside this computer's networks is the usual reason, and is
  // said in place of Line.
  const auto unanswered = [&](std::string Line) {
    std::uint32_t address = 0;
    if (HostWithoutLookup(Host, address))
      if (std::optional<std::string> outside = OutsideNetworksLine(address, Resolver)) return *outside;
    return Line;
  };
  const std::string otherLine =
      Joined({texts::kConnectOtherStart, std::to_string(Failure.Code), texts::kConnectOtherEnd});
  using enum TConnectFailureKind;
  switch (Failure.Kind) {
    case HostNotFound: return std::string(texts::kConnectBadAddress);
    case LookupTimeout:
      return LimitLine(texts::kConnectLookupSlowStart, ConnectLimitMs, texts::kConnectLookupSlowEnd);
    case Refused: return std::string(texts::kConnectRefused);
    case AccessDenied: return std::string(texts::kConnectAccessDenied);
    case NoResources: return std::string(texts::kConnectNoResources);
    case TimedOut: return unanswered(std::string(texts::kConnectNoAnswer));
    case NetworkUnreachable: return unanswered(std::string(texts::kConnectNetworkUnreachable));
    case HostUnreachable: return unanswered(std::string(texts::kConnectHostUnreachable));
    // The code, 0 where the failure had none (our own close, a start after the connect).
    case Closed:
    case Other:
    case None: break;
  }
  return unanswered(otherLine);
}

std::string LimitLine(std::string_view Start, int LimitMs, std::string_view End) {
  return Joined({Start, std::to_string(texts::StatedSeconds(LimitMs)), End});
}
