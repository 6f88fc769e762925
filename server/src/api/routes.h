// Route tables, one file per area. Handlers translate between JSON and the domain services.
#pragma once
#include "http/router.h"

namespace murmelo {
struct AppServices;
void registerAuthRoutes(http::Router& router, AppServices& app);
void registerProfileRoutes(http::Router& router, AppServices& app);
void registerSocialRoutes(http::Router& router, AppServices& app);
void registerAdminRoutes(http::Router& router, AppServices& app);
void registerGuildRoutes(http::Router& router, AppServices& app);
void registerInviteRoutes(http::Router& router, AppServices& app);
void registerMessageRoutes(http::Router& router, AppServices& app);
void registerInvitePageRoutes(http::Router& router, AppServices& app);
void registerVoiceRoutes(http::Router& router, AppServices& app);
}  // namespace murmelo
