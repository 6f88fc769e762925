#pragma once
// Ends the event loop normally when the system asks the process to stop
// (session logout, shutdown), so the web profile writes out what it holds.

class QObject;

namespace murmelo {

// Routes SIGTERM, SIGINT and SIGHUP to QCoreApplication::exit(0).
void exitCleanlyOnTerminationSignals(QObject* parent);

}  // namespace murmelo
