/*
 * Turns the process arguments into a CliCommand. The first argument is a verb, serve or
 * create-admin, followed by options, each with a value except two serve flags; help and version
 * are shortcuts. Each value is checked as it is read, numbers through std::from_chars and
 * addresses through parseListenAddress. The first bad item throws std::invalid_argument with a
 * message for the user. Rules that span several options are checked after the loop.
 */
#include "app/cli_options.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <stdexcept>

#include "domain/link_preview.h"

namespace murmelo {
namespace {

// Requires from_chars to consume the whole text, so "12x" or " 12" is refused, as is a value out
// of range for Number. For unsigned, "4" gives 4, while "4.5" stops at the dot and "-1" fails at
// the sign, and both throw.
template <typename Number>
Number parseNumber(const std::string& text, const std::string& option) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument("invalid value for " + option + ": " + text);
  }
  return value;
}

}  // namespace

// Splits at the last colon so a bracketed IPv6 host keeps its own colons: "[::1]:8600" gives host
// "::1" and port 8600. On failure port is left alone, but host may already have been overwritten.
bool parseListenAddress(const std::string& text, std::string& host, uint16_t& port) {
  const auto colon = text.rfind(':');
  // A colon at position 0 means an empty host; a colon as the last character means an empty port.
  // Both are refused.
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  if (host.front() == '[') {
    // "[]" has size 2 and is refused, so a bracketed host must hold at least one character.
    if (host.back() != ']' || host.size() < 3) return false;
    host = host.substr(1, host.size() - 2);
  }
  // The port is parsed into unsigned so a value such as 70000 can be refused before narrowing to
  // uint16_t would wrap it.
  unsigned value = 0;
  const std::string digits = text.substr(colon + 1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

std::string usageText() {
  return "usage:\n"
         "  murmelo-server serve --data-dir DIR [--listen HOST:PORT] [--public-url URL]\n"
         "                       [--allow-origin ORIGIN]... [--key-file PATH] [--rate-limit-scale F]\n"
         "                       [--session-ttl SECONDS] [--ws-auth-timeout SECONDS] [--workers N]\n"
         "                       [--no-registration] [--password-cost interactive|minimal]\n"
         "                       [--io-threads N] [--trusted-proxy ADDRESS]... [--max-connections N]\n"
         "                       [--max-connections-per-address N] [--db-busy-timeout MS]\n"
         "                       [--turn-url URL]... [--turn-secret-file PATH] [--turn-ttl SECONDS]\n"
         "                       [--link-preview-endpoint URL] [--tls-cert PATH --tls-key PATH]\n"
         "                       [--metrics-listen HOST:PORT] [--test-clock]\n"
         "  murmelo-server create-admin --data-dir DIR --login LOGIN [--nickname NAME]\n"
         "  murmelo-server --help | --version\n";
}

// Scans args[1..] left to right. A later value of a single-valued option replaces an earlier one,
// while --allow-origin, --trusted-proxy and --turn-url accumulate in order.
CliCommand parseCommandLine(const std::vector<std::string>& args) {
  CliCommand command;
  // Asking for help or the version wins over everything else on the line, as
  // with any command-line tool: `serve --help` prints the usage.
  const auto asks = [&args](std::initializer_list<const char*> names) {
    return std::any_of(args.begin(), args.end(), [&names](const std::string& arg) {
      return std::any_of(names.begin(), names.end(), [&arg](const char* name) { return arg == name; });
    });
  };
  // An empty line or a help request anywhere leaves kind at its default, Help.
  if (args.empty() || args[0] == "help" || asks({"--help", "-h"})) return command;
  // Version is tested after help, so a line holding both --help and --version still yields Help.
  if (args[0] == "version" || asks({"--version", "-V"})) {
    command.kind = CliCommand::Kind::Version;
    return command;
  }
  const std::string& verb = args[0];
  if (verb == "serve")
    command.kind = CliCommand::Kind::Serve;
  else if (verb == "create-admin")
    command.kind = CliCommand::Kind::CreateAdmin;
  else
    throw std::invalid_argument("unknown command: " + verb);

  // The two flags are honoured only for serve. Under create-admin they fall through and are
  // treated as options with a value, so they end in a missing-value or unknown-option error.
  const bool serve = command.kind == CliCommand::Kind::Serve;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--no-registration" && serve) {
      command.serve.registrationOpen = false;
      continue;
    }
    if (option == "--test-clock" && serve) {
      command.serve.testClock = true;
      continue;
    }
    // Every other option takes the next argument as its value, whatever it looks like. "--listen
    // --workers" therefore reads "--workers" as the address and fails there.
    if (i + 1 >= args.size()) throw std::invalid_argument("missing value for " + option);
    const std::string& value = args[++i];
    // --data-dir is the one option both verbs accept; it lands in the options struct of the chosen
    // verb.
    if (option == "--data-dir") {
      (serve ? command.serve.dataDir : command.createAdmin.dataDir) = value;
    } else if (serve && option == "--listen") {
      if (!parseListenAddress(value, command.serve.host, command.serve.port)) {
        throw std::invalid_argument("invalid --listen address (want HOST:PORT): " + value);
      }
    } else if (serve && option == "--public-url") {
      command.serve.publicUrl = value;
    } else if (serve && option == "--allow-origin") {
      command.serve.allowedOrigins.push_back(value);
    } else if (serve && option == "--key-file") {
      command.serve.keyFile = value;
    } else if (serve && option == "--rate-limit-scale") {
      command.serve.rateLimitScale = parseNumber<double>(value, option);
      // Zero is accepted here, unlike the other numeric settings, which must be positive.
      if (command.serve.rateLimitScale < 0) throw std::invalid_argument("--rate-limit-scale must not be negative");
    } else if (serve && option == "--session-ttl") {
      command.serve.sessionTtlSeconds = parseNumber<int64_t>(value, option);
      if (command.serve.sessionTtlSeconds <= 0) throw std::invalid_argument("--session-ttl must be positive");
    } else if (serve && option == "--ws-auth-timeout") {
      command.serve.wsAuthTimeoutSeconds = parseNumber<int64_t>(value, option);
      if (command.serve.wsAuthTimeoutSeconds <= 0) throw std::invalid_argument("--ws-auth-timeout must be positive");
    } else if (serve && option == "--workers") {
      command.serve.workers = parseNumber<unsigned>(value, option);
      // "--workers 0" or "--workers 65" throws, and "--workers 8" passes.
      if (command.serve.workers == 0 || command.serve.workers > 64) throw std::invalid_argument("--workers: 1 to 64");
    } else if (serve && option == "--io-threads") {
      command.serve.ioThreads = parseNumber<unsigned>(value, option);
      if (command.serve.ioThreads == 0 || command.serve.ioThreads > 64)
        throw std::invalid_argument("--io-threads: 1 to 64");
    } else if (serve && option == "--trusted-proxy") {
      command.serve.trustedProxies.push_back(value);
    } else if (serve && option == "--max-connections") {
      command.serve.maxConnections = parseNumber<std::size_t>(value, option);
      if (command.serve.maxConnections == 0) throw std::invalid_argument("--max-connections must be positive");
    } else if (serve && option == "--max-connections-per-address") {
      // Any value is taken, 0 included, which ServeOptions reads as no cap.
      command.serve.maxConnectionsPerAddress = parseNumber<std::size_t>(value, option);
    } else if (serve && option == "--db-busy-timeout") {
      command.serve.dbBusyTimeoutMs = parseNumber<int>(value, option);
      if (command.serve.dbBusyTimeoutMs <= 0) throw std::invalid_argument("--db-busy-timeout must be positive");
    } else if (serve && option == "--password-cost") {
      if (value != "interactive" && value != "minimal") {
        throw std::invalid_argument("--password-cost must be interactive or minimal");
      }
      command.serve.passwordCost = value;
    } else if (serve && option == "--turn-url") {
      command.serve.turnUrls.push_back(value);
    } else if (serve && option == "--turn-secret-file") {
      command.serve.turnSecretFile = value;
    } else if (serve && option == "--turn-ttl") {
      command.serve.turnTtlSeconds = parseNumber<int64_t>(value, option);
      if (command.serve.turnTtlSeconds <= 0) throw std::invalid_argument("--turn-ttl must be positive");
    } else if (serve && option == "--link-preview-endpoint") {
      std::string error;
      // The endpoint is parsed now so a bad URL stops start-up. Only the text as given is stored,
      // not the parsed form.
      if (!link_preview::parseEndpoint(value, error)) throw std::invalid_argument("--link-preview-endpoint: " + error);
      command.serve.linkPreviewEndpoint = value;
    } else if (serve && option == "--tls-cert") {
      command.serve.tlsCertFile = value;
    } else if (serve && option == "--tls-key") {
      command.serve.tlsKeyFile = value;
    } else if (serve && option == "--metrics-listen") {
      if (!parseListenAddress(value, command.serve.metricsHost, command.serve.metricsPort)) {
        throw std::invalid_argument("invalid --metrics-listen address (want HOST:PORT): " + value);
      }
    } else if (!serve && option == "--login") {
      command.createAdmin.login = value;
    } else if (!serve && option == "--nickname") {
      command.createAdmin.nickname = value;
    } else {
      throw std::invalid_argument("unknown option for " + verb + ": " + option);
    }
  }
  // These checks run after the loop because options may come in any order.
  if (serve && command.serve.dataDir.empty()) throw std::invalid_argument("serve needs --data-dir");
  // Compares the two empty() results: giving exactly one of cert and key is an error.
  if (serve && command.serve.tlsCertFile.empty() != command.serve.tlsKeyFile.empty()) {
    throw std::invalid_argument("--tls-cert and --tls-key go together: give both or neither");
  }
  // create-admin needs both values, while --nickname may be left out.
  if (!serve && (command.createAdmin.dataDir.empty() || command.createAdmin.login.empty())) {
    throw std::invalid_argument("create-admin needs --data-dir and --login");
  }
  return command;
}

}  // namespace murmelo
