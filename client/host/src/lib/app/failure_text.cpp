/*
 * Captures the last warning or critical message Qt logs while one operation runs. It swaps in a
 * message handler that records into a string owned by the caller and still forwards every message
 * to the previous handler or stderr.
 */
#include "app/failure_text.h"

#include <QtGlobal>

#include <cstdio>

namespace murmelo {

namespace {

// Only the event-loop thread runs window operations, so one capture at a time.
QString* capturedText = nullptr;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Only warnings and criticals overwrite the text, so the last such message wins.
  if (capturedText && (type == QtWarningMsg || type == QtCriticalMsg)) *capturedText = message;
  if (previousHandler) {
    previousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

QString failureTextOf(const std::function<bool()>& operation, const QString& fallback) {
  QString logged;
  QString* const outer = capturedText;
  capturedText = &logged;
  previousHandler = qInstallMessageHandler(captureHandler);
  const bool succeeded = operation();
  qInstallMessageHandler(previousHandler);
  capturedText = outer;
  // On success any captured text is dropped.
  if (succeeded) return {};
  return logged.isEmpty() ? fallback : logged;
}

}  // namespace murmelo
