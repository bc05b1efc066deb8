// This computer's IPv4 address for the banner, over the socket library's own resolver calls.
// Main thread only.
#include "platform/net/local_address.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstring>

namespace {

constexpr int kHostNameBufferSize = 128;

#ifdef _WIN32
constexpr WORD kWinsockVersion11 = 0x0101;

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
  };
}
#else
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
  };
}
#endif

}  // namespace

const TResolverCalls& SystemResolverCalls() {
  static const TResolverCalls calls = MakeSystemCalls();
  return calls;
}

std::string LocalIPv4Address(const TResolverCalls& Calls) {
  std::string result;
  if (!Calls.Startup()) return result;
  char name[kHostNameBufferSize] = {};
  if (Calls.HostName(name, kHostNameBufferSize)) {
    if (auto address = Calls.FirstIPv4(name)) result = Calls.ToText(*address);
  }
  Calls.Cleanup();
  return result;
}
