#pragma once
// Opens links with the desktop's opener program (xdg-open by default).

#include "platform/link_opener.h"

#include <QString>

namespace murmelo {

// Failure code when the opener program cannot be started; the same number the
// Windows shell uses for "file not found", so the texts read alike.
inline constexpr int kOpenerNotStarted = 2;

class ProgramLinkOpener final : public LinkOpener {
 public:
  explicit ProgramLinkOpener(QString openerProgram = QStringLiteral("xdg-open"));
  std::optional<int> openLink(const QString& address) override;

 private:
  QString openerProgram_;
};

}  // namespace murmelo
