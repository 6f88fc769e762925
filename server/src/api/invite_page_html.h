// The public invite page's HTML: self-contained (inline styles only, no scripts, nothing fetched), every
// outside text escaped.
#pragma once
#include <string>

namespace murmelo::invite_page {

// What the page with its two forms shows.
struct FormsView {
  std::string code;
  std::string guildName;
  std::string formToken;
  std::string error;  // empty when there is nothing to report
  std::string login;  // kept after a refused post so the user need not retype it
  std::string nickname;
};

[[nodiscard]] std::string forms(const FormsView& view);
[[nodiscard]] std::string invalidLink();
[[nodiscard]] std::string joined(const std::string& guildName);

}  // namespace murmelo::invite_page
