#include "domain/profile_service.h"
#include "domain/domain_error.h"

#include <stdexcept>

#include "domain/image_data.h"
#include "domain/records.h"
#include "domain/validation.h"
#include "realtime/push_messages.h"
#include "util/json_io.h"

namespace murmelo {
namespace {

using nlohmann::json;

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
  ProfileFields fields;
  fields.nickname = validation::cleanLine(textOr(body, "nickname", caller.nickname));
  fields.avatar = textOr(body, "avatar", caller.avatar);
  fields.about = validation::cleanMultiline(textOr(body, "about", caller.about));
  fields.activityType = validation::cleanLine(textOr(body, "activityType", caller.activityType));
  fields.activityText = validation::cleanLine(textOr(body, "activityText", caller.activityText));

  throwIf(validation::checkNickname(fields.nickname, caller.login));
  // The editor sends back the stored avatar unchanged, or a fresh image made by its cropper.
  if (!fields.avatar.empty() && fields.avatar != caller.avatar &&
      !image_data::isAcceptableImage(fields.avatar, image_data::kAvatarMaxChars)) {
    throw DomainError(ErrorKind::Invalid, "Недопустимый аватар");
  }
  throwIf(validation::checkAbout(fields.about));
  throwIf(validation::checkActivityType(fields.activityType));
  throwIf(validation::checkActivityText(fields.activityText));
  if (fields.activityType.empty()) fields.activityText.clear();

  store_.updateProfile(caller.id, fields);
  UserRow updated = *store_.userById(caller.id);
  bus_.sendToUser(caller.id, realtime::push::profileSaved(records::account(updated)));
  const bool faceChanged = updated.nickname != caller.nickname || updated.avatar != caller.avatar ||
                           updated.activityType != caller.activityType ||
                           updated.activityText != caller.activityText;
  if (faceChanged) social_.announcePresence(caller.id);
  return updated;
}

json ProfileService::view(const UserRow& caller, int64_t userId) {
  auto target = store_.userById(userId);
  if (!target || !social_.canSee(caller, *target)) throw DomainError(ErrorKind::NotFound, "Профиль недоступен");
  const Relation relation = target->id == caller.id ? Relation::None : store_.relation(caller.id, target->id);
  return records::profile(*target, social_.isOnline(*target), relation);
}

}  // namespace murmelo
