#pragma once
// Shows a system notification attributed to the application.

#include <QString>

namespace murmelo {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Title and body are plain text from other users; the notifier keeps them
  // text on services that read markup. Returns an empty text once the
  // notification was handed over, otherwise the service's failure text.
  virtual QString notify(const QString& title, const QString& body) = 0;
};

}  // namespace murmelo
