/*
 * Builds the server's TLS context from a PEM certificate chain and private key, and fails at start
 * with a std::runtime_error that names the command-line option at fault. requireReadable opens
 * each file first, so an unreadable path is reported with its own message before OpenSSL reads it.
 * The context is limited to TLS 1.2 and newer, loaded with the chain and then the key, and the key
 * is checked against the certificate both as it loads and explicitly afterwards.
 */
#include "net/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace murmelo::net {
namespace {

namespace ssl = boost::asio::ssl;

void requireReadable(const std::string& path, const char* option) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(std::string(option) + ": cannot read " + path + ": " + std::strerror(errno));
}

}  // namespace

std::unique_ptr<ssl::context> makeServerTlsContext(const std::string& certFile, const std::string& keyFile) {
  requireReadable(certFile, "--tls-cert");
  requireReadable(keyFile, "--tls-key");
  auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  // Any return other than 1 stops start-up, so the server never runs with older protocol versions
  // allowed.
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) {
    throw std::runtime_error("cannot restrict TLS to version 1.2 and newer");
  }
  context->set_options(ssl::context::default_workarounds | ssl::context::no_compression | ssl::context::single_dh_use);
  // Without this OpenSSL would ask the terminal for the passphrase of an encrypted key.
  context->set_password_callback([](std::size_t, ssl::context::password_purpose) { return std::string(); });
  boost::system::error_code ec;
  // The chain must be loaded before the key, because the key load compares itself with this
  // certificate.
  context->use_certificate_chain_file(certFile, ec);
  if (ec)
    throw std::runtime_error("--tls-cert: " + certFile + " holds no usable PEM certificate (" + ec.message() + ")");
  context->use_private_key_file(keyFile, ssl::context::pem, ec);
  // OpenSSL compares the key with the loaded certificate here already.
  if (ec && ec.category() == boost::asio::error::get_ssl_category() &&
      ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == X509_R_KEY_VALUES_MISMATCH) {
    throw std::runtime_error("--tls-key: " + keyFile + " is not the key of the certificate in " + certFile);
  }
  if (ec) {
    throw std::runtime_error("--tls-key: " + keyFile + " holds no usable unencrypted PEM private key (" + ec.message() +
                             ")");
  }
  if (SSL_CTX_check_private_key(native) != 1) {
    // Empties this thread's OpenSSL error queue so the failed check's entries do not linger.
    ERR_clear_error();
    throw std::runtime_error("--tls-key: " + keyFile + " is not the key of the certificate in " + certFile);
  }
  return context;
}

}  // namespace murmelo::net
