// Connects the voice frames of signed-in sockets, and their closing, to the voice service.
#pragma once
#include "domain/voice_service.h"
#include "realtime/dispatcher.h"

namespace murmelo::realtime {

void registerVoiceHandlers(Dispatcher& dispatcher, VoiceService& voice);

}  // namespace murmelo::realtime
