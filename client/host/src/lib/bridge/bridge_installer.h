#pragma once
// Gives one web page the command bridge: the web channel with the bridge
// object and the injected script. Only the main window's page gets it.

class QWebEnginePage;

namespace murmelo {

class HostBridge;

// False when the bridge script could not be assembled (a packaging defect).
bool installBridge(QWebEnginePage& page, HostBridge& bridge);

}  // namespace murmelo
