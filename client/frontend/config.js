// Packaged configuration. Packaging rewrites this file with the deployment's values.
window.MURMELO_CONFIG = { serverUrl: "http://127.0.0.1:8600", serverKey: "", defaultRoom: "main" };
