// Anti-forgery tokens for public forms: an HMAC over the form's scope and the time it was issued, under a
// secret that lives only in this process (a restart makes open pages reload, nothing worse).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace murmelo::http {

class FormTokens {
 public:
  FormTokens();

  [[nodiscard]] std::string issue(std::string_view scope, int64_t nowSeconds) const;
  // True for a token issued for this scope within the last few hours.
  [[nodiscard]] bool check(std::string_view scope, std::string_view token, int64_t nowSeconds) const;

 private:
  std::string mac(std::string_view scope, std::string_view issuedAt) const;
  std::string secret_;
};

}  // namespace murmelo::http
