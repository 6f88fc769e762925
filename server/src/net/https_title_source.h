// The outbound side of video title lookups: HTTPS (peer certificate and host name verified) or, for a
// loopback stub, plain HTTP, on a thread of its own. No network headers leak from here.
#pragma once
#include <memory>

#include "domain/link_preview.h"
#include "domain/link_preview_service.h"

namespace murmelo {

// Every fetch: 3 s in all, at most 64 KiB of reply, redirects only to the endpoint's own origin (at most
// 3), and only to public addresses over HTTPS (to loopback ones over plain HTTP).
[[nodiscard]] std::unique_ptr<TitleSource> makeHttpsTitleSource(const link_preview::Endpoint& endpoint);

}  // namespace murmelo
