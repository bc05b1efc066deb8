// The search's networks and addresses from interface lists: one table of interface sets.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/net/local_networks.h"

namespace {

constexpr std::uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }
constexpr std::uint32_t Mask(int prefix) { return prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - prefix); }

TIPv4Interface Up(std::uint32_t address, int prefix) { return {address, Mask(prefix), true, false}; }
TIPv4Interface Routed(std::uint32_t address, int prefix) { return {address, Mask(prefix), true, false, true}; }

std::string Text(const std::vector<TIPv4Network>& networks) {
  std::string s;
  for (const TIPv4Network& n : networks) {
    if (!s.empty()) s += ", ";
    s += DottedNetwork(n) + " own";
    for (std::uint32_t own : n.Own) s += " " + DottedAddress(own);
  }
  return s;
}

struct TCase {
  const char* Name;
  std::vector<TIPv4Interface> Interfaces;
  const char* Expected;
  std::size_t LeftOut = 0;
};

TEST(SearchNetworks, Table) {
  const TCase cases[] = {
      {"nothing", {}, ""},
      {"loopback only", {{Ip(127, 0, 0, 1), Mask(8), true, true}}, ""},
      // Some systems list a 127/8 address on an interface not flagged loopback.
      {"127/8 not flagged", {{Ip(127, 0, 1, 1), Mask(8), true, false}}, ""},
      {"down", {{Ip(192, 0, 2, 1), Mask(24), false, false}}, ""},
      {"one /24", {Up(Ip(192, 0, 2, 1), 24)}, "192.0.2.0/24 own 192.0.2.1"},
      {"a /16 gives the /24 around the address", {Up(Ip(172, 16, 5, 9), 16)}, "172.16.5.0/24 own 172.16.5.9"},
      {"a /8 likewise", {Up(Ip(10, 1, 2, 3), 8)}, "10.1.2.0/24 own 10.1.2.3"},
      {"a /0 mask likewise", {Up(Ip(10, 1, 2, 3), 0)}, "10.1.2.0/24 own 10.1.2.3"},
      {"a /26 stays itself", {Up(Ip(192, 0, 2, 70), 26)}, "192.0.2.64/26 own 192.0.2.70"},
      {"a /30 keeps its two hosts", {Up(Ip(192, 0, 2, 5), 30)}, "192.0.2.4/30 own 192.0.2.5"},
      {"a /31 keeps its other host", {Up(Ip(192, 0, 2, 4), 31)}, "192.0.2.4/31 own 192.0.2.4"},
      {"a /32 has nobody else", {Up(Ip(192, 0, 2, 4), 32)}, ""},
      // A mask with a hole counts up to it: 255.255.0.255 is a /16.
      {"holed mask", {{Ip(192, 0, 2, 1), 0xFFFF00FFu, true, false}}, "192.0.2.0/24 own 192.0.2.1"},
      // 255.255.255.191 is a /25 by its leading ones (its ones in all would make it a /31).
      {"holed mask past /24", {{Ip(192, 0, 2, 70), 0xFFFFFFBFu, true, false}}, "192.0.2.0/25 own 192.0.2.70"},
      {"two addresses in one network",
       {Up(Ip(192, 0, 2, 1), 24), Up(Ip(192, 0, 2, 9), 24)},
       "192.0.2.0/24 own 192.0.2.1 192.0.2.9"},
      {"two networks in the order listed, loopback between",
       {Up(Ip(198, 51, 100, 7), 24), {Ip(127, 0, 0, 1), Mask(8), true, true}, Up(Ip(192, 0, 2, 1), 24)},
       "198.51.100.0/24 own 198.51.100.7, 192.0.2.0/24 own 192.0.2.1"},
      {"at most four",
       {Up(Ip(10, 0, 1, 1), 24), Up(Ip(10, 0, 2, 1), 24), Up(Ip(10, 0, 3, 1), 24), Up(Ip(10, 0, 4, 1), 24),
        Up(Ip(10, 0, 5, 1), 24), Up(Ip(10, 0, 1, 2), 24)},
       "10.0.1.0/24 own 10.0.1.1 10.0.1.2, 10.0.2.0/24 own 10.0.2.1, 10.0.3.0/24 own 10.0.3.1, "
       "10.0.4.0/24 own 10.0.4.1", 1},
      {"link-local is no LAN of a player", {Up(Ip(169, 254, 7, 1), 16), Up(Ip(192, 0, 2, 1), 24)},
       "192.0.2.0/24 own 192.0.2.1"},
      // Virtual adapters listed first must not push the routed LAN out.
      {"networks with a default gateway first",
       {Up(Ip(10, 0, 1, 1), 24), Up(Ip(10, 0, 2, 1), 24), Up(Ip(10, 0, 3, 1), 24), Up(Ip(10, 0, 4, 1), 24),
        Routed(Ip(192, 0, 2, 9), 24), Up(Ip(10, 0, 5, 1), 24), Up(Ip(10, 0, 6, 1), 24)},
       "192.0.2.0/24 own 192.0.2.9, 10.0.1.0/24 own 10.0.1.1, 10.0.2.0/24 own 10.0.2.1, 10.0.3.0/24 own 10.0.3.1",
       3},
      {"a network inside an earlier one is searched with it",
       {Up(Ip(192, 0, 2, 1), 24), Up(Ip(192, 0, 2, 130), 25)}, "192.0.2.0/24 own 192.0.2.1 192.0.2.130"},
      {"a wider network takes the place of those it holds",
       {Up(Ip(192, 0, 2, 130), 25), Up(Ip(198, 51, 100, 1), 24), Up(Ip(192, 0, 2, 5), 26), Up(Ip(192, 0, 2, 1), 24)},
       "192.0.2.0/24 own 192.0.2.130 192.0.2.5 192.0.2.1, 198.51.100.0/24 own 198.51.100.1"},
      {"our address on a down interface is still ours",
       {Up(Ip(192, 0, 2, 1), 24), {Ip(192, 0, 2, 50), Mask(24), false, false}},
       "192.0.2.0/24 own 192.0.2.1 192.0.2.50"},
      {"left out once however often listed",
       {Up(Ip(10, 0, 1, 1), 24), Up(Ip(10, 0, 2, 1), 24), Up(Ip(10, 0, 3, 1), 24), Up(Ip(10, 0, 4, 1), 24),
        Up(Ip(10, 0, 5, 1), 24), Up(Ip(10, 0, 5, 2), 24), Up(Ip(10, 0, 5, 130), 25)},
       "10.0.1.0/24 own 10.0.1.1, 10.0.2.0/24 own 10.0.2.1, 10.0.3.0/24 own 10.0.3.1, 10.0.4.0/24 own 10.0.4.1", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::size_t leftOut = 99;
    EXPECT_EQ(Text(SearchNetworks(c.Interfaces, &leftOut)), c.Expected);
    EXPECT_EQ(leftOut, c.LeftOut);
  }
}

// A mask's prefix length, and back: a whole mask is its prefix's, a holed one counts up to its hole.
TEST(PrefixLength, LeadingOnesUpToTheFirstHole) {
  struct TPrefixCase {
    std::uint32_t Mask;
    int Prefix;
    bool Whole;  // no hole: MaskOfPrefix gives the mask back
  };
  const TPrefixCase cases[] = {
      {0x00000000u, 0, true},   {0x80000000u, 1, true},   {0xFF000000u, 8, true},   {0xFFFFFF00u, 24, true},
      {0xFFFFFFFEu, 31, true},  {0xFFFFFFFFu, 32, true},  {0xFFFF00FFu, 16, false}, {0xFFFFFFBFu, 25, false},
      {0x7FFFFFFFu, 0, false},  {0xFFFFFF01u, 24, false},
  };
  for (const TPrefixCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Mask);
    EXPECT_EQ(PrefixLength(c.Mask), c.Prefix);
    if (c.Whole) {
      EXPECT_EQ(MaskOfPrefix(c.Prefix), c.Mask);
    }
  }
}

TEST(SearchAddresses, NeverTheNetworkTheBroadcastOrOurOwn) {
  const std::vector<std::uint32_t> all = SearchAddresses({Ip(192, 0, 2, 0), 24, {Ip(192, 0, 2, 1), Ip(192, 0, 2, 9)}});
  ASSERT_EQ(all.size(), 252u);
  EXPECT_EQ(all.front(), Ip(192, 0, 2, 2));
  EXPECT_EQ(all.back(), Ip(192, 0, 2, 254));
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(std::count(all.begin(), all.end(), Ip(192, 0, 2, 9)), 0);

  const std::vector<std::uint32_t> small = SearchAddresses({Ip(192, 0, 2, 4), 30, {Ip(192, 0, 2, 5)}});
  EXPECT_EQ(small, std::vector<std::uint32_t>{Ip(192, 0, 2, 6)});

  const std::vector<std::uint32_t> pair = SearchAddresses({Ip(192, 0, 2, 4), 31, {Ip(192, 0, 2, 4)}});
  EXPECT_EQ(pair, std::vector<std::uint32_t>{Ip(192, 0, 2, 5)});
  const std::vector<std::uint32_t> otherEnd = SearchAddresses({Ip(192, 0, 2, 4), 31, {Ip(192, 0, 2, 5)}});
  EXPECT_EQ(otherEnd, std::vector<std::uint32_t>{Ip(192, 0, 2, 4)});
}

}  // namespace
