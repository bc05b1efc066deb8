// The banner's address lookup on Windows leaves Winsock's start-up count as it found it, on its
// success and failure paths alike. No window; its own process, so no other use of Winsock
// (the TCP client's) is outstanding. Main thread.
#include <winsock2.h>

#include <gtest/gtest.h>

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

TEST(LocalAddressWinsock, LeavesNoStartUpBehindWhenNoneWasOutstanding) {
  ASSERT_TRUE(WinsockDown()) << "this process has a Winsock start-up before the lookup";
  LocalIPv4Address(SystemResolverCalls());
  EXPECT_TRUE(WinsockDown()) << "the lookup's start-up was not cleaned up";
}

TEST(LocalAddressWinsock, LeavesTheCallersStartUpOutstandingAndOnlyThat) {
  ASSERT_TRUE(WinsockDown());
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  LocalIPv4Address(SystemResolverCalls());
  EXPECT_FALSE(WinsockDown()) << "the lookup cleaned up the caller's start-up";
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_TRUE(WinsockDown()) << "the lookup left a start-up of its own";
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

// The failure paths: a host name that cannot be read, a name that does not resolve. The
// calls are the system's, the failing step a stand-in that still calls into Winsock.
TEST(LocalAddressWinsock, PairsStartUpAndCleanUpWhenTheLookupFails) {
  ASSERT_TRUE(WinsockDown());
  TResolverCalls noName = SystemResolverCalls();
  noName.HostName = [](char*, int) { return false; };
  TResolverCalls unknownName = SystemResolverCalls();
  unknownName.HostName = [](char* Buffer, int) {
    strcpy(Buffer, "no-such-host.invalid");
    return true;
  };
  for (const TResolverCalls* calls : {&noName, &unknownName}) {
    EXPECT_EQ(LocalIPv4Address(*calls), "");
    EXPECT_TRUE(WinsockDown());
  }
}

}  // namespace
