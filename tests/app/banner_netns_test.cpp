// The banner's address through the real system calls, in a network namespace that
// banner-netns.sh makes: loopback, a veth end with a documentation address, and an /etc/hosts
// that maps the host name to 127.0.1.1. Nothing is dialled. Skips outside that namespace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/unit1.h"
#include "tools/escape/escaped.h"
#include "tests/support/recording_view.h"
#include "tests/support/user_texts.h"

using escape::Quoted;

namespace {

bool Listed(const std::vector<TIPv4Interface>& list, const TIPv4Interface& want) {
  return std::any_of(list.begin(), list.end(), [&](const TIPv4Interface& i) {
    return i.Address == want.Address && i.Mask == want.Mask && i.Up == want.Up && i.Loopback == want.Loopback;
  });
}

TEST(BannerInANetworkOfItsOwn, ShowsTheInterfaceAddressWhereTheHostNameMeansLoopback) {
  const char* address = std::getenv("NDAS_NETNS_ADDRESS");
  if (!address) GTEST_SKIP() << "runs inside tests/app/banner-netns.sh only";
  const TResolverCalls& system = SystemResolverCalls();

  // What the namespace holds, as the system reports it.
  char name[256] = {};
  ASSERT_TRUE(system.HostName(name, sizeof name));
  const auto named = system.FirstIPv4(name);
  ASSERT_TRUE(named.has_value()) << name;
  EXPECT_EQ(system.ToText(*named), "127.0.1.1") << "the host name should mean loopback here";
  const std::vector<TIPv4Interface> interfaces = system.Interfaces();
  EXPECT_TRUE(Listed(interfaces, {0x7F000001, 0xFF000000, true, true})) << "loopback, up";
  EXPECT_TRUE(Listed(interfaces, {0xC000020A, 0xFFFFFF00, true, false})) << "192.0.2.10/24, up";

  TRecordingView view;
  TForm1 form(view, {});
  form.Created();
  ASSERT_GE(view.Log.size(), 3u);
  EXPECT_EQ(Quoted(view.Log[2]), Quoted(usertexts::Cp1251("BannerAddressPrefix") + address));
}

}  // namespace
