// What a service reports when it refuses a call. The HTTP pipeline maps the kind to a status and the
// realtime dispatcher to an `error` frame, so the domain never names a transport.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace murmelo {

enum class ErrorKind {
  Invalid,       // the request's data is wrong; the text says what to fix
  Unauthorized,  // no valid session
  Forbidden,     // signed in, but not allowed
  NotFound,      // absent, or not visible to the caller (never tells which)
  Conflict,      // the state forbids it now (taken login, already friends, last administrator)
  TooLarge,      // a body, picture or field over its limit
  RateLimited,   // too many in a window; retryAfter says when to come back
  Unavailable,   // overloaded or a transient failure; the caller may retry
};

struct DomainError : std::runtime_error {
  DomainError(ErrorKind kind, std::string detail, int64_t retryAfterSeconds = 0)
      : std::runtime_error(detail), kind(kind), detail(std::move(detail)), retryAfter(retryAfterSeconds) {}
  // A refusal the client tells apart by its realtime error code (voice_bad_password, ...).
  static DomainError withCode(ErrorKind kind, std::string code, std::string detail) {
    DomainError error(kind, std::move(detail));
    error.code = std::move(code);
    return error;
  }
  ErrorKind kind;
  std::string detail;  // Russian, fit to show the user
  int64_t retryAfter;  // seconds; only for RateLimited
  std::string code;    // realtime error code; empty: derived from the kind
};

}  // namespace murmelo
