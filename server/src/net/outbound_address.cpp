/*
 * Decides whether an address may be the target of an outbound request by rejecting internal
 * ranges. IPv4 addresses, including IPv4-mapped IPv6 ones, are checked against a prefix table.
 * Other IPv6 addresses go through Asio's category tests plus the unique-local prefix.
 */
#include "net/outbound_address.h"

#include <array>
#include <cstdint>

namespace murmelo {
namespace {

bool isPublicV4(const boost::asio::ip::address_v4& address) {
  struct Range {
    uint32_t network;
    int bits;
  };
  static constexpr std::array<Range, 9> kInternal{{{0x00000000, 8},    // "this" network
                                                   {0x0A000000, 8},    // private
                                                   {0x64400000, 10},   // shared, carrier NAT
                                                   {0x7F000000, 8},    // loopback
                                                   {0xA9FE0000, 16},   // link-local
                                                   {0xAC100000, 12},   // private
                                                   {0xC0A80000, 16},   // private
                                                   {0xE0000000, 4},    // multicast
                                                   {0xF0000000, 4}}};  // reserved, broadcast
  // `to_uint` gives the address in host order, so it compares directly with the table's network
  // values.
  const uint32_t value = address.to_uint();
  for (const Range& range : kInternal) {
    // A shift by 32 is undefined in C++, so a zero-length prefix gets its all-zero mask directly.
    // For 8 bits the mask is 0xFF000000, so only the top byte is compared.
    const uint32_t mask = range.bits == 0 ? 0 : ~uint32_t{0} << (32 - range.bits);
    if ((value & mask) == range.network) return false;
  }
  return true;
}

}  // namespace

bool isPublicAddress(const boost::asio::ip::address& address) {
  if (address.is_v4()) return isPublicV4(address.to_v4());
  const auto v6 = address.to_v6();
  // ::ffff:a.b.c.d is judged as a.b.c.d, so the mapped form cannot slip past the IPv4 table.
  if (v6.is_v4_mapped()) return isPublicV4(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6));
  if (v6.is_loopback() || v6.is_unspecified() || v6.is_link_local() || v6.is_site_local() || v6.is_multicast()) {
    return false;
  }
  const auto bytes = v6.to_bytes();
  // Masking off the low bit matches a first byte of either 0xFC or 0xFD.
  return (bytes[0] & 0xFE) != 0xFC;  // fc00::/7, unique-local
}

}  // namespace murmelo
