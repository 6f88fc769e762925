// The public page behind an invite link: registration or sign-in, then joining the guild. It lives outside
// /api/ and never sees the server key, so its posts carry a per-page anti-forgery token instead, and the
// page gets no session (the user signs in from the app afterwards).
#include <memory>
#include <optional>
#include <stdexcept>

#include "api/invite_page_html.h"
#include "api/routes.h"
#include "domain/account_service.h"
#include "domain/clock.h"
#include "domain/invite_service.h"
#include "domain/server_settings.h"
#include "http/api_pipeline.h"
#include "http/form_token.h"
#include "http/request_context.h"
#include "util/query_string.h"

namespace murmelo {
namespace {

using http::PageReply;
using http::RequestContext;
using nlohmann::json;

constexpr std::size_t kFormBodyLimit = 16 * 1024;
constexpr const char* kSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

enum class FormKind { Register, SignIn };

std::string tokenScope(std::string_view code) { return "invite-page:" + std::string(code); }

PageReply htmlReply(int status, std::string body) {
  return PageReply{
      status,
      "text/html; charset=utf-8",
      std::move(body),
      {{"Content-Security-Policy", kSecurityPolicy}, {"Referrer-Policy", "no-referrer"}, {"X-Frame-Options", "DENY"}}};
}

// scheme://host[:port] of the configured public address; empty when none is configured.
std::string publicOrigin(std::string_view publicUrl) {
  const auto scheme = publicUrl.find("://");
  if (scheme == std::string_view::npos) return {};
  return std::string(publicUrl.substr(0, publicUrl.find('/', scheme + 3)));
}

// A browser names the page's origin on a form post; another origin means a forged post. Without a
// configured public address the page's origin is whatever host the browser asked for.
bool originAllowed(const http::ApiRequest& request, const ServerSettings& settings) {
  if (!request.hasOrigin) return true;
  const std::string expected = publicOrigin(settings.publicUrl);
  if (!expected.empty()) return request.origin == expected;
  const auto scheme = request.origin.find("://");
  return scheme != std::string::npos && !request.host.empty() && request.origin.substr(scheme + 3) == request.host;
}

struct FormFields {
  std::string login;
  std::string nickname;
  std::string password;
  std::string token;
};

// nullopt for a body that is not valid form encoding.
std::optional<FormFields> readForm(std::string_view body) {
  try {
    const auto get = [body](std::string_view name) { return query_string::value(body, name).value_or(""); };
    return FormFields{get("login"), get("nickname"), get("password"), get("csrf")};
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

class InvitePage {
 public:
  explicit InvitePage(const InvitePageServices& services) : services_(services) {}

  PageReply show(std::string_view code) const {
    const auto target = services_.invites.activeLinkTarget(code);
    if (!target) return htmlReply(404, invite_page::invalidLink());
    return formsReply(200, code, target->guildName, {}, {});
  }

  PageReply submit(const RequestContext& ctx, std::string_view code, FormKind kind) const {
    const auto target = services_.invites.activeLinkTarget(code);
    if (!target) return htmlReply(404, invite_page::invalidLink());
    const auto form = readForm(ctx.request().body);
    if (!form) return formsReply(400, code, target->guildName, "Некорректные данные формы", {});
    if (!originAllowed(ctx.request(), services_.settings) ||
        !services_.formTokens.check(tokenScope(code), form->token, nowSeconds())) {
      return formsReply(403, code, target->guildName, "Страница устарела. Попробуй ещё раз.", *form);
    }
    const std::string& address = ctx.request().remoteAddress;
    std::optional<UserRow> user;
    try {
      user =
          kind == FormKind::Register
              ? services_.accounts.createRegisteredAccount(
                    json{{"login", form->login}, {"nickname", form->nickname}, {"password", form->password}}, address)
              : services_.accounts.checkCredentials(json{{"login", form->login}, {"password", form->password}},
                                                    address);
      static_cast<void>(services_.invites.joinByLink(*user, code));
    } catch (const DomainError& e) {
      // The account may exist by now even though joining failed (the link ran out meanwhile): say so.
      const std::string detail =
          user && kind == FormKind::Register ? "Аккаунт создан, но вступить не удалось: " + e.detail : e.detail;
      PageReply reply = formsReply(http::statusFor(e.kind), code, target->guildName, detail, *form);
      if (e.retryAfter > 0) reply.headers.emplace_back("Retry-After", std::to_string(e.retryAfter));
      return reply;
    }
    return htmlReply(200, invite_page::joined(target->guildName));
  }

 private:
  PageReply formsReply(int status, std::string_view code, const std::string& guildName, std::string error,
                       const FormFields& kept) const {
    invite_page::FormsView view{
        std::string(code), guildName,  services_.formTokens.issue(tokenScope(code), nowSeconds()),
        std::move(error),  kept.login, kept.nickname};
    return htmlReply(status, invite_page::forms(view));
  }

  InvitePageServices services_;
};

}  // namespace

void registerInvitePageRoutes(http::Router& router, const InvitePageServices& services) {
  const http::RouteOptions page{.requiresSession = false, .publicPage = true};
  const http::RouteOptions post{
      .requiresSession = false, .bodyLimit = kFormBodyLimit, .hashesPasswords = true, .publicPage = true};
  const auto invitePage = std::make_shared<InvitePage>(services);

  router.add("GET", "/invite/{code}", page, [invitePage](RequestContext& ctx) {
    ctx.reply(invitePage->show(ctx.textParam("code")));
    return json();
  });
  router.add("POST", "/invite/{code}/register", post, [invitePage](RequestContext& ctx) {
    ctx.reply(invitePage->submit(ctx, ctx.textParam("code"), FormKind::Register));
    return json();
  });
  router.add("POST", "/invite/{code}/signin", post, [invitePage](RequestContext& ctx) {
    ctx.reply(invitePage->submit(ctx, ctx.textParam("code"), FormKind::SignIn));
    return json();
  });
}

}  // namespace murmelo
