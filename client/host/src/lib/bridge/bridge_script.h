#pragma once
// The script the host injects into the main page: qwebchannel.js and the
// murmeloHost shim, wrapped in one function scope so that neither leaks
// globals besides `murmeloHost`.

#include <QString>

namespace murmelo {

// The exact text injected; its hash goes into the page's policy.
QString bridgeScriptSource();

}  // namespace murmelo
