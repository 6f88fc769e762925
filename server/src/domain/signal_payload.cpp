/*
 * Rebuilds relayed signalling payloads from scratch, copying only known members that pass type and
 * size checks, so anything extra a peer sends is dropped. clean dispatches on the frame type,
 * sending offers and answers to sessionDescription and ICE candidates to candidate. shareState
 * does the same for screen-share state frames. Any failed check yields nullopt rather than a
 * partial payload.
 */
#include "domain/signal_payload.h"

#include "util/text.h"

namespace murmelo::signal_payload {
namespace {

using nlohmann::json;

bool isTextUpTo(const json& value, std::size_t maxBytes) {
  // The limit counts bytes of the string, not code points.
  return value.is_string() && value.get_ref<const std::string&>().size() <= maxBytes;
}

std::optional<json> sessionDescription(std::string_view type, const json& payload) {
  const auto kind = payload.find("type");
  const auto sdp = payload.find("sdp");
  // The payload's own type must equal the frame's type, so a payload marked answer is not relayed
  // in an offer frame.
  if (kind == payload.end() || !kind->is_string() || kind->get_ref<const std::string&>() != type) return std::nullopt;
  // An empty sdp is refused, unlike an empty candidate string.
  if (sdp == payload.end() || !isTextUpTo(*sdp, kMaxSdpBytes) || sdp->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return json{{"type", *kind}, {"sdp", *sdp}};
}

// An optional member: absent, null, or passing the check. Present and valid ones are copied.
template <typename Check>
bool copyOptional(const json& from, json& to, const char* key, Check check) {
  const auto value = from.find(key);
  if (value == from.end()) return true;
  if (value->is_null()) {
    // An explicit null is forwarded as null rather than dropped.
    to[key] = nullptr;
    return true;
  }
  // One failing optional member rejects the whole candidate.
  if (!check(*value)) return false;
  to[key] = *value;
  return true;
}

std::optional<json> candidate(const json& payload) {
  const auto text = payload.find("candidate");
  // An empty candidate string is legal: it marks the end of a generation.
  if (text == payload.end() || !isTextUpTo(*text, kMaxCandidateBytes)) return std::nullopt;
  json out{{"candidate", *text}};
  const bool ok =
      copyOptional(payload, out, "sdpMid", [](const json& v) { return isTextUpTo(v, kMaxMidBytes); }) &&
      copyOptional(payload, out, "sdpMLineIndex",
                   [](const json& v) {
                     // The index must be an integer from 0 to 1023. A parsed float such as 1.0
                     // fails is_number_integer.
                     return v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= kMaxMLineIndex;
                   }) &&
      copyOptional(payload, out, "usernameFragment",
                   [](const json& v) { return isTextUpTo(v, kMaxUsernameFragmentBytes); });
  if (!ok) return std::nullopt;
  return out;
}

bool isBoolean(const json& message, const char* key) {
  const auto value = message.find(key);
  return value != message.end() && value->is_boolean();
}

bool isShareStreamId(const json& message) {
  const auto value = message.find("streamId");
  if (value == message.end() || !value->is_string()) return false;
  const auto& id = value->get_ref<const std::string&>();
  // Both the kind prefix and the length in code points are checked. For example, "camera:x1"
  // passes, while "window:x1" fails.
  return (text::startsWith(id, "screen:") || text::startsWith(id, "camera:")) &&
         text::codePointCount(id) <= kMaxShareStreamIdChars;
}

}  // namespace

std::optional<json> clean(std::string_view type, const json& payload) {
  if (!payload.is_object()) return std::nullopt;
  // Any other frame type falls through to nullopt, so only these three types are ever relayed.
  if (type == "offer" || type == "answer") return sessionDescription(type, payload);
  if (type == "ice-candidate") return candidate(payload);
  return std::nullopt;
}

std::optional<json> shareState(const json& message) {
  if (!message.is_object() || !isBoolean(message, "active") || !isBoolean(message, "hasAudio") ||
      !isShareStreamId(message)) {
    return std::nullopt;
  }
  // The reply holds only the three checked members, copied as they are.
  return json{
      {"active", message.at("active")}, {"streamId", message.at("streamId")}, {"hasAudio", message.at("hasAudio")}};
}

}  // namespace murmelo::signal_payload
