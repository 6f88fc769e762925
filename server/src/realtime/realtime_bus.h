// Older name of the fan-out port, kept for code that still spells it so.
#pragma once
#include "domain/fanout_port.h"
#include "realtime/connection.h"

namespace murmelo::realtime {
using RealtimeBus = murmelo::FanOutPort;
}  // namespace murmelo::realtime
