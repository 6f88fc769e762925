#include "platform/link_opener_linux.h"

#include <QProcess>

namespace murmelo {

ProgramLinkOpener::ProgramLinkOpener(QString openerProgram) : openerProgram_(std::move(openerProgram)) {}

std::optional<int> ProgramLinkOpener::openLink(const QString& address) {
  // The address travels as one argument vector element: no shell ever sees it.
  if (QProcess::startDetached(openerProgram_, {address})) return std::nullopt;
  return kOpenerNotStarted;
}

}  // namespace murmelo
