/*
 * Saves the caller's own profile and shows other users' profiles. A save checks the rate limit,
 * then overlays the body's fields on the stored ones, cleans and checks each, and turns a changed
 * avatar into a new upload. It then stores the fields and reads the row back. Only then is
 * profile-saved pushed to the caller, and the voice service and presence are told only when a
 * field others see has changed. A view asks the social service what the caller may see and blanks
 * the hidden fields on a local copy.
 */
#include "domain/profile_service.h"
#include "domain/domain_error.h"
#include "domain/require_user.h"

#include <stdexcept>

#include "domain/clock.h"
#include "domain/image_data.h"
#include "domain/push_frames.h"
#include "domain/user_records.h"
#include "domain/validation.h"
#include "util/json_io.h"
#include "util/upload_names.h"

namespace murmelo {
namespace {

using nlohmann::json;

// Each save reaches every friend as a push and a snapshot reload; the editor saves on a click.
const RateRule kProfileSavesPerUser{20, 60};

// Absent fields keep their stored value; present ones must be text.
std::string textOr(const json& body, const char* key, const std::string& current) {
  try {
    return jsonio::optString(body, key).value_or(current);
  } catch (const std::invalid_argument&) {
    throw DomainError(ErrorKind::Invalid, "Некорректные данные профиля");
  }
}

void throwIf(const std::optional<std::string>& refusal) {
  if (refusal) throw DomainError(ErrorKind::Invalid, *refusal);
}

}  // namespace

UserRow ProfileService::update(const UserRow& caller, const json& body) {
  const std::string limitKey = "profile:" + std::to_string(caller.id);
  const int64_t now = nowSeconds();
  // The limit is checked before the body is read, so a refused save parses nothing.
  if (!limiter_.allow(limitKey, kProfileSavesPerUser, now)) {
    throw DomainError(ErrorKind::RateLimited, "Профиль меняется слишком часто. Подожди минуту.",
                      limiter_.retryAfter(limitKey, kProfileSavesPerUser, now));
  }
  ProfileFields fields;
  // Each field is cleaned before the checks below, so the checks and the store see cleaned values.
  // Activity text is cleaned with the nickname rules.
  fields.nickname = validation::cleanNickname(textOr(body, "nickname", caller.nickname));
  fields.avatar = textOr(body, "avatar", caller.avatar);
  fields.about = validation::cleanMultiline(textOr(body, "about", caller.about));
  fields.activityType = validation::cleanLine(textOr(body, "activityType", caller.activityType));
  fields.activityText = validation::cleanNickname(textOr(body, "activityText", caller.activityText));

  throwIf(validation::checkNickname(fields.nickname, caller.login));
  // The editor sends back the stored avatar's address unchanged, or a fresh image made by its cropper,
  // which is stored under a new name: the address changes with every new picture.
  if (!fields.avatar.empty() && fields.avatar != caller.avatar) {
    // Any address other than the stored one is decoded and held to the avatar size and side
    // limits.
    auto image = image_data::acceptableImage(fields.avatar, image_data::kAvatarMaxChars, image_data::kAvatarMaxSide);
    if (!image) throw DomainError(ErrorKind::Invalid, "Недопустимый аватар");
    fields.newAvatar = UploadFile{upload_names::newName(image->type), std::move(image->bytes)};
    fields.avatar = upload_names::address(fields.newAvatar->name);
  }
  throwIf(validation::checkAbout(fields.about));
  throwIf(validation::checkActivityType(fields.activityType));
  throwIf(validation::checkActivityText(fields.activityText));
  // Activity text without a type is dropped after it passed its own check.
  if (fields.activityType.empty()) fields.activityText.clear();

  store_.updateProfile(caller.id, fields);
  // The row is read back so the reply and the pushes carry the stored values.
  UserRow updated = requireUser(store_, caller.id);
  bus_.sendToUser(caller.id, push::profileSaved(user_records::account(updated)));
  // A change to "about" alone tells neither the voice service nor presence; only nickname, avatar
  // and activity count.
  const bool faceChanged = updated.nickname != caller.nickname || updated.avatar != caller.avatar ||
                           updated.activityType != caller.activityType || updated.activityText != caller.activityText;
  if (faceChanged) {
    voice_.profileChanged(updated);
    social_.announcePresence(caller.id);
  }
  return updated;
}

json ProfileService::view(const UserRow& caller, int64_t userId) {
  auto target = store_.userById(userId);
  const ProfileAccess access = target ? social_.profileAccess(caller, *target) : ProfileAccess{};
  if (!access.visible) throw DomainError(ErrorKind::NotFound, "Профиль недоступен");
  // Hidden parts are blanked on the fetched copy, and "online" is false whenever presence is
  // hidden.
  if (!access.avatar) target->avatar.clear();
  if (!access.presence) {
    target->activityType.clear();
    target->activityText.clear();
  }
  return user_records::profile(*target, access.presence && social_.isOnline(*target), access.relation);
}

}  // namespace murmelo
