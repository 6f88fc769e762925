// Requests of the client's protocol that this server does not serve: legacy rooms and the music bot.
// Each is answered with one `error` the page shows, because the page waits for an answer (a room switch
// stays in flight until one comes). Types outside the protocol stay ignored, as the page ignores them.
#pragma once
#include "realtime/dispatcher.h"

namespace murmelo::realtime {

// Register before the features: a feature that later serves one of these types takes it over.
void registerUnservedRequests(Dispatcher& dispatcher);

}  // namespace murmelo::realtime
