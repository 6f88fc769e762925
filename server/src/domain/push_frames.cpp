/*
 * Builds each push frame as a JSON object with a "type" field and serialises it through
 * jsonio::dump.
 */
#include "domain/push_frames.h"

#include "util/json_io.h"

namespace murmelo::push {

using nlohmann::json;

std::string socialRefresh(std::string_view reason, std::string_view fromName) {
  json frame = {{"type", "social-refresh"}, {"reason", reason}};
  // An empty name leaves the field out rather than sending an empty string.
  if (!fromName.empty()) frame["fromName"] = fromName;
  return jsonio::dump(frame);
}

std::string accountProfile(const json& account) {
  return jsonio::dump(json{{"type", "account-profile"}, {"account", account}});
}

std::string profileSaved(const json& account) {
  return jsonio::dump(json{{"type", "profile-saved"}, {"account", account}});
}

std::string sessionRevoked() {
  return jsonio::dump(json{{"type", "account-session-revoked"}, {"message", "Твоя сессия завершена администратором."}});
}

std::string error(std::string_view code, std::string_view message) {
  return jsonio::dump(json{{"type", "error"}, {"code", code}, {"message", message}});
}

}  // namespace murmelo::push
