// The banner's address lookup on Windows leaves Winsock's start-up count as it found it, on its
// success and failure paths alike. The start-up, the clean-up and the look-up are Winsock's own;
// only the host name is a dotted number, which resolves without a query, so nothing leaves the
// computer wherever the suite runs. No window; its own process, so no other use of Winsock (the
// TCP client's) is outstanding. Main thread.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/net/local_address.h"

namespace {

// Whether a Winsock call that needs a start-up is refused for the lack of one.
bool WinsockDown() {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s != INVALID_SOCKET) {
    closesocket(s);
    return false;
  }
  return WSAGetLastError() == WSANOTINITIALISED;
}

// The system's calls, the host name read as "127.0.0.1".
TResolverCalls NumericName() {
  TResolverCalls calls = SystemResolverCalls();
  calls.HostName = [](char* Buffer, int Size) { return std::snprintf(Buffer, std::size_t(Size), "127.0.0.1") > 0; };
  return calls;
}

TEST(LocalAddressWinsock, LeavesNoStartUpBehindWhenNoneWasOutstanding) {
  ASSERT_TRUE(WinsockDown()) << "this process has a Winsock start-up before the lookup";
  EXPECT_EQ(LocalIPv4Address(NumericName()), "127.0.0.1") << "the system's look-up did not run";
  EXPECT_TRUE(WinsockDown()) << "the lookup's start-up was not cleaned up";
}

TEST(LocalAddressWinsock, LeavesTheCallersStartUpOutstandingAndOnlyThat) {
  ASSERT_TRUE(WinsockDown());
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(LocalIPv4Address(NumericName()), "127.0.0.1");
  EXPECT_FALSE(WinsockDown()) << "the lookup cleaned up the caller's start-up";
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_TRUE(WinsockDown()) << "the lookup left a start-up of its own";
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

// The failure paths: a host name that cannot be read, a name that does not resolve. The
// start-up and clean-up are the system's; the failing step is a stand-in that looks at Winsock
// from inside the lookup, where it must be up.
TEST(LocalAddressWinsock, PairsStartUpAndCleanUpWhenTheLookupFails) {
  ASSERT_TRUE(WinsockDown());
  TResolverCalls noName = NumericName();
  noName.HostName = [](char*, int) { return false; };
  TResolverCalls unknownName = NumericName();
  bool upDuringLookup = false;
  unknownName.FirstIPv4 = [&](const char*) -> std::optional<std::array<std::uint8_t, 4>> {
    upDuringLookup = !WinsockDown();
    return std::nullopt;
  };
  for (const TResolverCalls* calls : {&noName, &unknownName}) {
    EXPECT_EQ(LocalIPv4Address(*calls), "");
    EXPECT_TRUE(WinsockDown());
  }
  EXPECT_TRUE(upDuringLookup) << "the lookup ran outside the start-up";
}

}  // namespace
