/*
 * Turns SIGTERM, SIGINT and SIGHUP into a normal exit of the Qt event loop. The handler writes one
 * byte into a socket pair, and a notifier on the other end reads it inside the event loop and
 * calls QCoreApplication::exit(0).
 */
#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace murmelo {
namespace {

// Both ends of the socket pair: the handler writes to [0] and the notifier reads [1]; -1 means not
// set up yet.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
  // Only async-signal-safe work here: wake the event loop.
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

void exitCleanlyOnTerminationSignals(QObject* parent) {
  // Set up once only; a later call returns without adding a second notifier.
  if (signalPipe[0] != -1) return;
  // If the pair cannot be created, no handler is installed and the signals keep their default
  // behaviour.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;

  auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char byte = 0;
    [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
    QCoreApplication::exit(0);
  });

  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace murmelo
