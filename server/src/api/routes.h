// Route tables, one file per area. Handlers translate between JSON and the domain services; each table
// takes only the services it calls.
#pragma once
#include "http/router.h"

namespace murmelo {

class AccountService;
class AdminService;
class GuildService;
class InviteService;
class LinkPreviewService;
class MessageService;
class ProfileService;
class RateLimiter;
class SocialService;
class UploadStore;
class VoiceService;
struct ServerSettings;
struct TurnSettings;
namespace http {
class FormTokens;
}

// What the public invite page needs: it signs people up or in and brings them into the guild.
struct InvitePageServices {
  AccountService& accounts;
  InviteService& invites;
  http::FormTokens& formTokens;
  const ServerSettings& settings;
};

void registerAuthRoutes(http::Router& router, AccountService& accounts);
void registerProfileRoutes(http::Router& router, ProfileService& profiles, SocialService& social);
void registerSocialRoutes(http::Router& router, SocialService& social);
void registerAdminRoutes(http::Router& router, AdminService& admin);
void registerGuildRoutes(http::Router& router, GuildService& guilds);
void registerInviteRoutes(http::Router& router, InviteService& invites);
void registerMessageRoutes(http::Router& router, MessageService& messages);
void registerInvitePageRoutes(http::Router& router, const InvitePageServices& services);
void registerVoiceRoutes(http::Router& router, const TurnSettings& turn, const VoiceService& voice,
                         RateLimiter& limiter);
void registerUploadRoutes(http::Router& router, UploadStore& uploads);
void registerLinkPreviewRoutes(http::Router& router, LinkPreviewService& previews);

}  // namespace murmelo
