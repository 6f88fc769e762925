/*
 * Prepares the data directory and reads the two secrets the server takes from files: the server
 * key, which may be created on first start, and the TURN shared secret. Each reader takes only the
 * first line and strips trailing carriage returns, spaces and tabs. It then checks the form and
 * throws std::runtime_error with a message for the operator.
 */
#include "app/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "util/crypto.h"

namespace murmelo {

void ensureDataDir(const std::string& dir) {
  std::error_code ec;
  // An existing directory is left as it is, mode included; only the path just created is chmod'ed
  // to 0700.
  if (std::filesystem::is_directory(dir, ec)) return;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create data directory " + dir + ": " + ec.message());
  ::chmod(dir.c_str(), 0700);
}

std::string loadServerKey(const std::string& path, bool create) {
  if (create) {
    // O_EXCL makes the existence check and the creation one step, so an existing key is never
    // overwritten. EEXIST falls through to reading the key already there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const std::string line = crypto::newServerKey() + "\n";
      const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      ::fsync(fd);
      ::close(fd);
      // A short write removes the file so the next start finds no partial key.
      if (!written) {
        ::unlink(path.c_str());
        throw std::runtime_error("cannot write server key file " + path);
      }
    } else if (errno != EEXIST) {
      throw std::runtime_error("cannot create server key file " + path + ": " + std::strerror(errno));
    }
  }
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read server key file " + path);
  std::string key;
  std::getline(in, key);
  while (!key.empty() && (key.back() == '\r' || key.back() == ' ' || key.back() == '\t')) key.pop_back();
  if (!crypto::isValidServerKey(key)) {
    throw std::runtime_error("server key file " + path + " must hold 48 lowercase hexadecimal characters");
  }
  return key;
}

std::string loadTurnSecret(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read TURN secret file " + path);
  std::string secret;
  std::getline(in, secret);
  while (!secret.empty() && (secret.back() == '\r' || secret.back() == ' ' || secret.back() == '\t')) secret.pop_back();
  // Only the length is checked, at least 16 characters after trimming.
  if (secret.size() < 16) throw std::runtime_error("TURN secret file " + path + " must hold at least 16 characters");
  return secret;
}

}  // namespace murmelo
