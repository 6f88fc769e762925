#include "platform/windows_facilities.h"

// windows.h goes first: the other Windows headers need its types.
#include <windows.h>

#include <shellapi.h>

namespace murmelo {

namespace {

class ShellLinkOpener final : public LinkOpener {
 public:
  std::optional<int> openLink(const QString& address) override {
    const std::wstring target = address.toStdWString();
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // The shell reports success with any value above 32.
    if (result > 32) return std::nullopt;
    return static_cast<int>(result);
  }
};

}  // namespace

std::shared_ptr<LinkOpener> makeShellLinkOpener() { return std::make_shared<ShellLinkOpener>(); }

}  // namespace murmelo
