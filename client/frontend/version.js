// The product version, written in this one place. The page shows it when no host tells it
// otherwise, and the build reads it from here for the host and the project.
export const APP_VERSION = '0.10.0-beta.8';
