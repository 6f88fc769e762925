#include "api/routes.h"
#include "domain/link_preview_service.h"
#include "http/request_context.h"
#include "util/query_string.h"

namespace murmelo {

void registerLinkPreviewRoutes(http::Router& router, LinkPreviewService& previews) {
  // {"title": text} when one was found; {"title": null} otherwise, which the page shows as its fallback.
  router.add("GET", "/api/link-preview/youtube", {}, [&previews](http::RequestContext& ctx) {
    std::string videoId;
    try {
      videoId = query_string::value(ctx.request().query, "video_id").value_or("");
    } catch (const std::invalid_argument&) {
      videoId.clear();  // refused below like any other malformed id
    }
    previews.admit(ctx.user(), videoId);
    ctx.replyLater([&previews, videoId](std::function<void(nlohmann::json)> send) {
      previews.lookup(videoId, [send = std::move(send)](std::optional<std::string> title) {
        send(nlohmann::json{{"title", title ? nlohmann::json(*title) : nlohmann::json(nullptr)}});
      });
    });
    return nlohmann::json();
  });
}

}  // namespace murmelo
