// This computer's IPv4 address for the banner and its interfaces, over the system's own calls.
// Main thread only.
#include "platform/net/local_address.h"

#ifdef _WIN32
#include <winsock2.h>

#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/net/dotted_address.h"  // MaskOfPrefix, the one prefix rule

namespace {

constexpr int kHostNameBufferSize = 128;

#ifdef _WIN32
constexpr WORD kWinsockVersion11 = 0x0101;

std::vector<TIPv4Interface> AdapterInterfaces() {
  constexpr ULONG kFlags =
      GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_INCLUDE_GATEWAYS;
  // The list grows between the size query and the call when an adapter appears: ask again.
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = GetAdaptersAddresses(AF_INET, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  std::vector<TIPv4Interface> list;
  if (rc != NO_ERROR) return list;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
    for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
      const sockaddr* address = u->Address.lpSockaddr;
      if (!address || address->sa_family != AF_INET) continue;
      list.push_back({ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr),
                      MaskOfPrefix(std::min<int>(u->OnLinkPrefixLength, 32)), a->OperStatus == IfOperStatusUp,
                      a->IfType == IF_TYPE_SOFTWARE_LOOPBACK, a->FirstGatewayAddress != nullptr});
    }
  }
  return list;
}

TResolverCalls MakeSystemCalls() {
  return {
      .Startup = [] { WSADATA data; return WSAStartup(kWinsockVersion11, &data) == 0; },
      .HostName = [](char* buffer, int size) { return gethostname(buffer, size) == 0; },
      .FirstIPv4 = [](const char* name) -> std::optional<std::array<std::uint8_t, 4>> {
        const hostent* entry = gethostbyname(name);
        if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
            !entry->h_addr_list[0])
          return std::nullopt;
        std::array<std::uint8_t, 4> a;
        std::memcpy(a.data(), entry->h_addr_list[0], a.size());
        return a;
      },
      .ToText = [](std::array<std::uint8_t, 4> a) {
        in_addr in;
        std::memcpy(&in, a.data(), a.size());
        const char* text = inet_ntoa(in);
        return text ? std::string(text) : std::string();
      },
      .Cleanup = [] { WSACleanup(); },
      .Interfaces = AdapterInterfaces,
  };
}
#else
// The interfaces that hold a default route (/proc/net/route: destination 0); none where the
// table cannot be read, and then every interface counts alike.
std::vector<std::string> GatewayInterfaces() {
  std::vector<std::string> names;
  std::FILE* table = std::fopen("/proc/net/route", "re");
  if (!table) return names;
  char line[512];
  while (std::fgets(line, sizeof line, table)) {
    char name[64];
    unsigned long destination = 1, mask = 1;
    if (std::sscanf(line, "%63s %lx %*x %*x %*d %*d %*d %lx", name, &destination, &mask) == 3 && destination == 0 &&
        mask == 0)
      names.emplace_back(name);
  }
  std::fclose(table);
  return names;
}

TResolverCalls MakeSystemCalls() {
  return {
      .Startup = [] { return true; },
      .HostName = [](char* buffer, int size) {
        // The name must fit with its terminating zero; a truncated one counts as a failure.
        const auto n = static_cast<std::size_t>(size);
        return gethostname(buffer, n) == 0 && std::memchr(buffer, '\0', n) != nullptr;
      },
      .FirstIPv4 = [](const char* name) -> std::optional<std::array<std::uint8_t, 4>> {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return std::nullopt;
        std::array<std::uint8_t, 4> a;
        std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr, a.size());
        freeaddrinfo(list);
        return a;
      },
      .ToText = [](std::array<std::uint8_t, 4> a) {
        char text[INET_ADDRSTRLEN] = {};
        return inet_ntop(AF_INET, a.data(), text, sizeof text) ? std::string(text) : std::string();
      },
      .Cleanup = [] {},
      .Interfaces = [] {
        std::vector<TIPv4Interface> list;
        ifaddrs* all = nullptr;
        if (getifaddrs(&all) != 0) return list;
        const std::vector<std::string> gateways = GatewayInterfaces();
        for (const ifaddrs* i = all; i; i = i->ifa_next) {
          if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
          auto v4 = [](const sockaddr* a) { return ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr); };
          const bool gateway = std::find(gateways.begin(), gateways.end(), i->ifa_name) != gateways.end();
          list.push_back({v4(i->ifa_addr), i->ifa_netmask ? v4(i->ifa_netmask) : 0, (i->ifa_flags & IFF_UP) != 0,
                          (i->ifa_flags & IFF_LOOPBACK) != 0, gateway});
        }
        freeifaddrs(all);
        return list;
      },
  };
}
#endif

// Runs the clean-up when the lookup ends, whichever way it ends.
class TCleanupAtEnd {
 public:
  explicit TCleanupAtEnd(const TResolverCalls& Calls) : Calls_(Calls) {}
  ~TCleanupAtEnd() { Calls_.Cleanup(); }
  TCleanupAtEnd(const TCleanupAtEnd&) = delete;
  TCleanupAtEnd& operator=(const TCleanupAtEnd&) = delete;

 private:
  const TResolverCalls& Calls_;
};

std::optional<std::array<std::uint8_t, 4>> NamedAddress(const TResolverCalls& Calls) {
  char name[kHostNameBufferSize] = {};
  if (!Calls.HostName(name, kHostNameBufferSize)) return std::nullopt;
  return Calls.FirstIPv4(name);
}

#ifndef _WIN32
// An address other computers of the network can reach this one at.
bool NetworkAddress(const TIPv4Interface& i) { return i.Up && !i.Loopback && (i.Address >> 24) != 127; }

std::uint32_t FromBytes(const std::array<std::uint8_t, 4>& a) {
  return (std::uint32_t(a[0]) << 24) | (std::uint32_t(a[1]) << 16) | (std::uint32_t(a[2]) << 8) | a[3];
}

std::array<std::uint8_t, 4> ToBytes(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
#endif

}  // namespace

const TResolverCalls& SystemResolverCalls() {
  static const TResolverCalls calls = MakeSystemCalls();
  return calls;
}

std::string LocalIPv4Address(const TResolverCalls& Calls) {
  if (!Calls.Startup()) return {};
  const TCleanupAtEnd cleanup(Calls);
#ifdef _WIN32
  const auto named = NamedAddress(Calls);
  return named ? Calls.ToText(*named) : std::string();
#else
  const std::vector<TIPv4Interface> interfaces = Calls.Interfaces ? Calls.Interfaces() : std::vector<TIPv4Interface>();
  const auto first = std::find_if(interfaces.begin(), interfaces.end(), NetworkAddress);
  if (first == interfaces.end()) return {};
  std::uint32_t chosen = first->Address;
  // The resolver names the computer's own choice among several networks, but only where it
  // names one of them.
  if (const auto named = NamedAddress(Calls)) {
    const std::uint32_t address = FromBytes(*named);
    if (std::any_of(interfaces.begin(), interfaces.end(),
                    [address](const TIPv4Interface& i) { return NetworkAddress(i) && i.Address == address; }))
      chosen = address;
  }
  return Calls.ToText(ToBytes(chosen));
#endif
}
