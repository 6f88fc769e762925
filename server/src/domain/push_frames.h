// Builders for the frames the server pushes. One place, so field names stay consistent.
#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace murmelo::push {

namespace reason {
constexpr std::string_view kPresence = "presence";
constexpr std::string_view kFriendRequest = "friend-request";
constexpr std::string_view kFriendResponse = "friend-response";
constexpr std::string_view kFriendRemoved = "friend-removed";
// Tells a user's own sockets that their snapshot changed through their own action elsewhere.
constexpr std::string_view kSync = "sync";
}  // namespace reason

std::string socialRefresh(std::string_view reason, std::string_view fromName = {});
std::string accountProfile(const nlohmann::json& account);
std::string profileSaved(const nlohmann::json& account);
std::string sessionRevoked();
std::string error(std::string_view code, std::string_view message);

}  // namespace murmelo::push
