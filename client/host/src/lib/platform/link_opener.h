#pragma once
// Hands a web address to the desktop's default browser.

#include <QString>

#include <optional>

namespace murmelo {

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // Nothing once the desktop accepted the request, otherwise a numeric
  // failure code that ends up in the error text shown to the user.
  virtual std::optional<int> openLink(const QString& address) = 0;
};

}  // namespace murmelo
