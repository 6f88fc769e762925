// The server's object graph: storage, connection registry and fan-out, domain services, routes and the
// realtime dispatcher.
// Built once at start; the transport only talks to `pipeline` and `dispatcher`.
#pragma once
#include <memory>

#include "domain/account_service.h"
#include "domain/admin_service.h"
#include "domain/community_events.h"
#include "domain/guild_service.h"
#include "domain/invite_service.h"
#include "domain/link_preview_service.h"
#include "domain/message_service.h"
#include "domain/profile_service.h"
#include "domain/server_settings.h"
#include "domain/session_service.h"
#include "domain/social_service.h"
#include "domain/voice_service.h"
#include "http/api_pipeline.h"
#include "http/form_token.h"
#include "http/router.h"
#include "realtime/connection_registry.h"
#include "realtime/dispatcher.h"
#include "realtime/local_fanout.h"
#include "realtime/local_voice_rooms.h"
#include "store/chat_stores.h"
#include "store/store.h"
#include "util/rate_limiter.h"

namespace murmelo {

struct AppServices {
  AppServices(ServerSettings settings, std::unique_ptr<Store> store, ChatStores chatStores);
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  ServerSettings settings;
  std::unique_ptr<Store> store;
  RateLimiter limiter;
  realtime::ConnectionRegistry connections;  // this process's sockets
  realtime::LocalFanOut bus;                 // the fan-out port the services push through
  SessionService sessions;
  AccountService accounts;
  ChatStores chatStores;
  CommunityEvents communityEvents;
  realtime::LocalVoiceRooms voiceRooms;  // who sits in which voice channel
  VoiceService voice;
  GuildService guilds;
  InviteService invites;
  MessageService messages;
  SocialService social;
  ProfileService profiles;
  AdminService admin;
  LinkPreviewService linkPreviews;
  http::FormTokens formTokens;  // anti-forgery tokens of the public invite page
  http::Router router;
  http::ApiPipeline pipeline;
  realtime::Dispatcher dispatcher;
};

}  // namespace murmelo
