// The server side of TLS: a certificate chain and its private key, checked once at start.
#pragma once
#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace murmelo::net {

// TLS 1.2 and newer only. Throws std::runtime_error naming the option at fault: a file that cannot be
// read, one that holds no PEM certificate or key (an encrypted key counts: nobody is there to type its
// passphrase), or a key that does not belong to the certificate.
[[nodiscard]] std::unique_ptr<boost::asio::ssl::context> makeServerTlsContext(const std::string& certFile,
                                                                              const std::string& keyFile);

}  // namespace murmelo::net
