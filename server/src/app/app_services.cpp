#include "app/app_services.h"

#include "api/routes.h"
#include "realtime/voice_handlers.h"

namespace murmelo {

AppServices::AppServices(ServerSettings settingsIn, std::unique_ptr<Store> storeIn, ChatStores chatStoresIn)
    : settings(std::move(settingsIn)),
      store(std::move(storeIn)),
      limiter(settings.rateLimitScale),
      bus(connections, settings.wsMaxSocketsPerUser),
      sessions(*store, settings),
      accounts(*store, sessions, bus, limiter, settings),
      chatStores(std::move(chatStoresIn)),
      communityEvents(bus),
      voice(*store, *chatStores.guilds, voiceRooms, bus, limiter),
      guilds(*chatStores.guilds, communityEvents, voice, settings),
      invites(*store, *chatStores.guilds, communityEvents, settings),
      messages(*store, *chatStores.guilds, *chatStores.messages, communityEvents, limiter),
      social(*store, bus, limiter, guilds, messages),
      profiles(*store, bus, social, voice, limiter),
      admin(*store, bus, settings),
      pipeline(router, sessions, settings),
      dispatcher(sessions, social, bus, settings) {
  registerAuthRoutes(router, *this);
  registerProfileRoutes(router, *this);
  registerSocialRoutes(router, *this);
  registerAdminRoutes(router, *this);
  registerGuildRoutes(router, *this);
  registerInviteRoutes(router, *this);
  registerMessageRoutes(router, *this);
  registerInvitePageRoutes(router, *this);
  registerVoiceRoutes(router, *this);
  realtime::registerVoiceHandlers(dispatcher, voice);
}

}  // namespace murmelo
