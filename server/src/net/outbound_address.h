// Which addresses the server's own outbound requests may go to.
#pragma once
#include <boost/asio/ip/address.hpp>

namespace murmelo {

// False for loopback, unspecified, private, shared (carrier NAT), link-local, unique-local, multicast and
// reserved addresses, so a configured host name cannot be pointed at internal services.
[[nodiscard]] bool isPublicAddress(const boost::asio::ip::address& address);

}  // namespace murmelo
