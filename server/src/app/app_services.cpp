#include "app/app_services.h"

#include "api/routes.h"

namespace murmelo {

AppServices::AppServices(ServerSettings settingsIn, std::unique_ptr<Store> storeIn)
    : settings(std::move(settingsIn)),
      store(std::move(storeIn)),
      limiter(settings.rateLimitScale),
      bus(connections, settings.wsMaxSocketsPerUser),
      sessions(*store, settings),
      accounts(*store, sessions, bus, limiter, settings),
      social(*store, bus, limiter, settings),
      profiles(*store, bus, social, limiter),
      admin(*store, bus, settings),
      pipeline(router, sessions, settings),
      dispatcher(sessions, social, bus, settings) {
  registerAuthRoutes(router, *this);
  registerProfileRoutes(router, *this);
  registerSocialRoutes(router, *this);
  registerAdminRoutes(router, *this);
}

}  // namespace murmelo
