// GET /uploads/<name>: stored avatars and chat pictures. The page loads them as plain images, which carry
// no key and no session, so the name (128 random bits, handed out only in the records that use it) is
// what grants access. A name never changes its picture, so clients may keep it for good.
#include "api/routes.h"
#include "http/api_types.h"
#include "http/request_context.h"
#include "store/upload_store.h"
#include "util/text.h"
#include "util/upload_names.h"

namespace murmelo {
namespace {

using http::PageReply;
using http::RequestContext;

// True when an If-None-Match list names this validator (weak or strong) or is "*".
bool namesValidator(std::string_view list, std::string_view etag) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string trimmed = text::trim(list.substr(0, comma));
    std::string_view candidate = trimmed;
    if (text::startsWith(candidate, "W/")) candidate.remove_prefix(2);
    if (candidate == etag || candidate == "*") return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

PageReply pictureReply(RequestContext& ctx, UploadStore& uploads) {
  const std::string& name = ctx.textParam("name");
  // Only the exact form of a name reaches the store; it is a key there, never part of a file path.
  auto upload = upload_names::isName(name) ? uploads.uploadByName(name) : std::nullopt;
  if (!upload) throw http::ApiError(404, "Не найдено");
  const std::string etag = "\"" + name + "\"";
  PageReply reply{200,
                  std::string(upload_names::contentType(name)),
                  {},
                  {{"ETag", etag},
                   {"Cache-Control", "public, max-age=31536000, immutable"},
                   {"Content-Security-Policy", "default-src 'none'; sandbox"}}};
  if (namesValidator(ctx.request().ifNoneMatch, etag)) {
    reply.status = 304;
  } else {
    reply.body = std::move(upload->bytes);
  }
  return reply;
}

}  // namespace

void registerUploadRoutes(http::Router& router, UploadStore& uploads) {
  router.add("GET", "/uploads/{name}", {.requiresSession = false, .publicPage = true}, [&uploads](RequestContext& ctx) {
    ctx.reply(pictureReply(ctx, uploads));
    return nlohmann::json();
  });
}

}  // namespace murmelo
