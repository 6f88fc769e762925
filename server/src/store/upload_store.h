// Stored pictures (avatars, chat pictures), read by name for the picture path. They are written together
// with the record that refers to them (a profile save, a message), and a picture goes when that record
// stops referring to it (a replaced avatar, a deleted channel), so an address works exactly as long as
// its record does.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace murmelo {

struct UploadFile {
  std::string name;   // upload_names form; the type is its extension
  std::string bytes;  // the validated picture
};

class UploadStore {
 public:
  virtual ~UploadStore() = default;

  [[nodiscard]] virtual std::optional<UploadFile> uploadByName(std::string_view name) = 0;
};

}  // namespace murmelo
