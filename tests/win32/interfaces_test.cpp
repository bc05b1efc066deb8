// The interface list through GetAdaptersAddresses under Wine, in the loopback-only namespace the
// runner makes: loopback is there, up and marked loopback, with its /8 mask from the prefix
// length, and every mask is a run of leading ones. Main thread.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/net/local_address.h"

namespace {

TEST(SystemInterfaces, ListLoopbackUpWithItsMask) {
  const std::vector<TIPv4Interface> list = SystemResolverCalls().Interfaces();
  const auto loopback = std::find_if(list.begin(), list.end(),
                                     [](const TIPv4Interface& i) { return i.Address == 0x7F000001; });
  ASSERT_NE(loopback, list.end()) << list.size() << " addresses, none 127.0.0.1";
  EXPECT_EQ(loopback->Mask, 0xFF000000u);
  EXPECT_TRUE(loopback->Up);
  EXPECT_TRUE(loopback->Loopback);
  for (const TIPv4Interface& i : list) {
    const std::uint32_t host = ~i.Mask;
    EXPECT_EQ(host & (host + 1), 0u) << std::hex << i.Address << " has mask " << i.Mask;
  }
}

}  // namespace
