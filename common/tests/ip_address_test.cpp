/*
 * Checks the address parser and the range matcher against fixed tables. Each input is parsed and
 * then written back or matched, and a failure message names the input that failed. An IPv4-mapped
 * IPv6 text reads as the plain IPv4 address, so a dual-stack peer compares equal to its IPv4 form.
 * A range ignores its host bits and is written back in the family it was given in.
 */
#include "common/ip_address.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace tolmara {
namespace {

TEST(IpAddressTest, ReadsBothFamiliesAndWritesThemBack) {
  const struct {
    std::string text, written;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"0.0.0.0", "0.0.0.0"},
      {"::ffff:192.0.2.7", "192.0.2.7"},  // a dual-stack socket's IPv4 peer
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"::1", "::1"},
      {"::", "::"},
  };
  for (const auto& c : cases) {
    const std::optional<IpAddress> address = IpAddress::Parse(c.text);
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(address->ToString(), c.written) << c.text;
  }
  EXPECT_EQ(IpAddress::Parse("10.1.2.3")->v4(), 0x0a010203u);
  EXPECT_EQ(*IpAddress::Parse("::ffff:10.1.2.3"), IpAddress::FromV4(0x0a010203u));
  EXPECT_FALSE(IpAddress::Parse("::1")->is_v4());
}

TEST(IpAddressTest, RefusesAnythingElse) {
  // Each text fails for its own reason: a surrounding blank, too few octets, an octet over 255,
  // brackets, a zone suffix, two "::", a host name, a NUL that a C-string parse would stop at, or
  // a 300-character run.
  for (const std::string& text : std::initializer_list<std::string>{"", " 192.0.2.7", "192.0.2.7 ", "192.0.2", "192.0.2.256", "[::1]", "fe80::1%eth0",
                                 "::1::2", "host.example", std::string("192.0.2.7\0", 10), std::string(300, '1')})
    EXPECT_FALSE(IpAddress::Parse(text)) << text;
}

TEST(AddressRangeTest, MatchesWhatItsPrefixCovers) {
  const struct {
    const char* range;
    const char* address;
    bool inside;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7", true},
      {"192.0.2.7", "192.0.2.8", false},
      {"10.0.0.0/8", "10.255.1.2", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"10.1.2.3/8", "10.9.9.9", true},  // host bits of the range are ignored
      {"192.0.2.128/25", "192.0.2.200", true},
      {"192.0.2.128/25", "192.0.2.127", false},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/0", "2001:db8::1", false},  // every IPv4 client, no IPv6 one
      {"::/0", "2001:db8::1", true},
      {"::/0", "192.0.2.1", true},  // all of IPv6 includes the mapped IPv4 space
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"2001:db8::/33", "2001:db8:8000::1", false},
      {"::1", "::1", true},
      {"::1", "127.0.0.1", false},
      {"::ffff:10.0.0.0/104", "10.20.30.40", true},
  };
  for (const auto& c : cases) {
    const std::optional<AddressRange> range = AddressRange::Parse(c.range);
    ASSERT_TRUE(range) << c.range;
    EXPECT_EQ(range->Contains(*IpAddress::Parse(c.address)), c.inside) << c.range << " " << c.address;
  }
}

TEST(AddressRangeTest, RefusesBadPrefixes) {
  // The prefix must be plain decimal digits within the family's bound, with no sign, no blank, no
  // leading zero, no empty text after the slash and no second slash.
  for (const char* text : {"10.0.0.0/33", "10.0.0.0/", "10.0.0.0/-1", "10.0.0.0/+8", "10.0.0.0/8/8", "10.0.0.0/ 8",
                           "::/129", "::/0128", "/8", "10.0.0.0/8 "})
    EXPECT_FALSE(AddressRange::Parse(text)) << text;
}

TEST(AddressRangeTest, WritesItselfInItsOwnFamily) {
  EXPECT_EQ(AddressRange::Parse("10.1.2.3/8")->ToString(), "10.0.0.0/8");
  // A bare address becomes a full-length prefix, which is /32 for IPv4.
  EXPECT_EQ(AddressRange::Parse("192.0.2.7")->ToString(), "192.0.2.7/32");
  EXPECT_EQ(AddressRange::Parse("2001:db8::7/64")->ToString(), "2001:db8::/64");
}

}  // namespace
}  // namespace tolmara
