/*
 * Creates an administrator account from the command line. The login and nickname are cleaned and
 * checked first. Then the data directory and the full service graph are opened, so the account is
 * created through AccountService like any other. A fresh temporary password is hashed and printed
 * once. Returns 2 for refused input and 1 for any failure after that, a taken login included.
 */
#include "app/create_admin.h"

#include <cstdio>
#include <filesystem>

#include "app/app_services.h"
#include "app/key_file.h"
#include "domain/clock.h"
#include "domain/domain_error.h"
#include "domain/validation.h"
#include "store/sqlite_chat_stores.h"
#include "store/sqlite_store.h"
#include "util/crypto.h"
#include "util/log.h"
#include "util/text.h"

namespace murmelo {

int runCreateAdmin(const CreateAdminOptions& options) {
  const std::string login = validation::cleanLine(options.login);
  // Without --nickname a fixed default name is used, and only a given nickname goes through
  // cleanNickname.
  const std::string nickname =
      options.nickname.empty() ? std::string("Администратор") : validation::cleanNickname(options.nickname);
  // Checks the option as given rather than the cleaned nickname; an empty option passes.
  if (!text::isValidUtf8(options.nickname)) {
    log::error("create_admin_refused", {{"detail", "the nickname must be UTF-8 text"}});
    return 2;
  }
  if (auto refusal = validation::checkLogin(login)) {
    log::error("create_admin_refused", {{"detail", "invalid login: " + *refusal}});
    return 2;
  }
  if (auto refusal = validation::checkNickname(nickname, login)) {
    log::error("create_admin_refused", {{"detail", "invalid nickname: " + *refusal}});
    return 2;
  }
  try {
    ensureDataDir(options.dataDir);
    // Default-constructed settings, so the password cost is the default one, with no serve option
    // involved.
    ServerSettings settings;
    const std::string database = (std::filesystem::path(options.dataDir) / "murmelo.db").string();
    AppServices app(settings, std::make_unique<SqliteStore>(database), openSqliteChatStores(database));
    const std::string temporary = crypto::newTemporaryPassword();
    auto hash = crypto::hashPassword(temporary, settings.passwordCost);
    // hashPassword reports failure by an empty result, which this treats as lack of memory.
    if (!hash) {
      log::error("create_admin_failed", {{"detail", "not enough memory to hash the password"}});
      return 1;
    }
    NewUser user;
    user.login = login;
    user.nickname = nickname;
    user.passwordHash = *hash;
    user.isAdmin = true;
    user.mustChangePassword = true;
    user.createdAt = nowSeconds();
    app.accounts.createAccount(std::move(user));
    // The notice goes to standard error and only the password to standard output, so a script can
    // capture the password alone.
    std::fprintf(stderr, "Administrator %s created. Temporary password (shown once; replace it at first sign-in):\n",
                 login.c_str());
    std::printf("%s\n", temporary.c_str());
    std::fflush(stdout);
    return 0;
  } catch (const DomainError& e) {
    // A Conflict from createAccount is reported as a taken login; other domain errors log their
    // own detail.
    if (e.kind == ErrorKind::Conflict) {
      log::error("create_admin_refused", {{"detail", "the login is already taken"}, {"login", login}});
    } else {
      log::error("create_admin_failed", {{"detail", e.detail}});
    }
    return 1;
  } catch (const std::exception& e) {
    log::error("create_admin_failed", {{"detail", e.what()}});
    return 1;
  }
}

}  // namespace murmelo
