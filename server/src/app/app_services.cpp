/*
 * Builds the server's whole object graph from settings, the store and the chat stores. It then
 * registers every HTTP route and realtime handler against the finished services.
 */
#include "app/app_services.h"

#include "api/routes.h"
#include "realtime/unserved_requests.h"
#include "realtime/voice_handlers.h"

namespace murmelo {

// Members are initialised in their declaration order in AppServices, not in the order of this
// list. A member may therefore only be handed references to members declared before it. That is
// why connections precedes bus, and why chatStores precedes voice, guilds, invites and messages,
// which dereference it.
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
      guilds(*chatStores.guilds, communityEvents, voice, limiter, settings),
      invites(*store, *chatStores.guilds, communityEvents, settings),
      messages(*store, *chatStores.guilds, *chatStores.messages, communityEvents, limiter),
      social(*store, bus, limiter, guilds, messages),
      profiles(*store, bus, social, voice, limiter),
      admin(*store, bus, settings),
      linkPreviews(limiter),
      pipeline(router, sessions, settings),
      dispatcher(sessions, social, bus, settings) {
  // Routes are registered in the body, after every service above exists.
  registerAuthRoutes(router, accounts);
  registerProfileRoutes(router, profiles, social);
  registerSocialRoutes(router, social);
  registerAdminRoutes(router, admin);
  registerGuildRoutes(router, guilds);
  registerInviteRoutes(router, invites);
  registerMessageRoutes(router, messages);
  registerInvitePageRoutes(router, InvitePageServices{accounts, invites, formTokens, settings});
  registerVoiceRoutes(router, settings.turn, voice, limiter);
  registerUploadRoutes(router, *chatStores.uploads);
  registerLinkPreviewRoutes(router, linkPreviews);
  // Realtime handlers go on the dispatcher last. Unserved request handling is registered before
  // the voice handlers.
  realtime::registerUnservedRequests(dispatcher);
  realtime::registerVoiceHandlers(dispatcher, voice);
}

}  // namespace murmelo
