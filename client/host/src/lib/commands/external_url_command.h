#pragma once
// open_external_url: an http(s) address into the user's browser.

#include "bridge/host_command.h"
#include "platform/link_opener.h"

#include <memory>
#include <optional>

namespace murmelo {

// The trimmed address when it starts with "https://" or "http://" exactly
// (case matters), otherwise nothing.
std::optional<QString> acceptedExternalUrl(const QString& raw);

HostCommand openExternalUrlCommand(std::shared_ptr<LinkOpener> opener);

}  // namespace murmelo
