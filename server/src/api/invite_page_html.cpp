/*
 * Builds the invite page's HTML as plain strings. One document shell with an embedded stylesheet
 * wraps every page, and a field helper emits labelled inputs for the two forms. Every value that
 * comes from outside, such as the code, guild name, token, error, login and title, passes through
 * html::escape. Fixed labels and markup are concatenated as they are.
 */
#include "api/invite_page_html.h"

#include "util/html.h"

namespace murmelo::invite_page {
namespace {

using html::escape;

// Inlined into every page. The eyebrow, error and note classes are used by the page builders
// below.
constexpr const char* kStyle =
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "background:#1e1f22;color:#e8e9ec;font:15px/1.45 system-ui,sans-serif}"
    "main{width:min(420px,92vw);padding:28px;border-radius:14px;background:#2b2d31}"
    "h1{font-size:20px;margin:0 0 6px}h2{font-size:16px;margin:22px 0 8px}"
    ".eyebrow{font-size:12px;letter-spacing:.08em;color:#9a9ca3}"
    "label{display:block;margin:8px 0 3px;color:#b5b7bd}"
    "input{box-sizing:border-box;width:100%;padding:9px;border-radius:8px;border:1px solid #45474d;"
    "background:#1e1f22;color:inherit;font:inherit}"
    "button{margin-top:12px;width:100%;padding:10px;border:0;border-radius:8px;background:#5865f2;"
    "color:#fff;font:inherit;cursor:pointer}"
    ".error{padding:10px;border-radius:8px;background:#4a2326;color:#ffb4b4}"
    ".note{color:#9a9ca3}";

// Only the title is escaped here. The content is inserted as it is, so each caller escapes its own
// parts before passing them in.
std::string document(const std::string& title, const std::string& content) {
  return "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
         "<meta name=\"referrer\" content=\"no-referrer\"><title>" +
         escape(title) + "</title><style>" + kStyle + "</style></head><body><main>" + content + "</main></body></html>";
}

// The label, name, type and autocomplete arguments go in unescaped, so only literals belong there.
// Only the value is escaped. The required attribute makes the browser refuse an empty submit.
std::string field(const char* label, const char* name, const char* type, const std::string& value,
                  const char* autocomplete) {
  return std::string("<label>") + label + "<input name=\"" + name + "\" type=\"" + type + "\" value=\"" +
         escape(value) + "\" autocomplete=\"" + autocomplete + "\" required></label>";
}

}  // namespace

std::string forms(const FormsView& view) {
  // Both forms post to this path with a /register or /signin suffix.
  const std::string action = "/invite/" + escape(view.code);
  // The same hidden token element goes into both forms, so either post carries it.
  const std::string token = "<input type=\"hidden\" name=\"csrf\" value=\"" + escape(view.formToken) + "\">";
  std::string content =
      "<div class=\"eyebrow\">ПРИГЛАШЕНИЕ</div><h1>Тебя пригласили на сервер «" + escape(view.guildName) + "»</h1>";
  // The error paragraph appears only when the view has an error.
  if (!view.error.empty()) content += "<p class=\"error\" role=\"alert\">" + escape(view.error) + "</p>";
  // Password inputs always start empty, so a refused post never writes a password back into the
  // page. Login and nickname are refilled from the view.
  content += "<h2>Создать аккаунт</h2><form method=\"post\" action=\"" + action + "/register\">" + token +
             field("Логин", "login", "text", view.login, "username") +
             field("Ник", "nickname", "text", view.nickname, "nickname") +
             field("Пароль", "password", "password", "", "new-password") +
             "<button type=\"submit\">Создать аккаунт и вступить</button></form>";
  // The sign-in form has no nickname field and asks the browser for the current password.
  content += "<h2>Уже есть аккаунт</h2><form method=\"post\" action=\"" + action + "/signin\">" + token +
             field("Логин", "login", "text", view.login, "username") +
             field("Пароль", "password", "password", "", "current-password") +
             "<button type=\"submit\">Войти и вступить</button></form>";
  return document("Приглашение на сервер", content);
}

std::string invalidLink() {
  return document("Приглашение на сервер",
                  "<h1>Ссылка-приглашение недействительна</h1>"
                  "<p class=\"note\">Попроси у участников сервера новую ссылку.</p>");
}

std::string joined(const std::string& guildName) {
  return document("Ты на сервере", "<h1>Ты вступил на сервер «" + escape(guildName) +
                                       "»</h1><p>Открой Murmelo и войди в аккаунт, чтобы начать общение.</p>");
}

}  // namespace murmelo::invite_page
