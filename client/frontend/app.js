// Main module: wires the page together in a fixed order and starts it. The shared core (state, ui,
// feedback) lives in core/shared.js and the start-up sequence in core/startup.js, so feature modules can
// import them without importing this module.

// ---- 1. Feature modules -------------------------------------------------------------------------
import {
  $, ui, state, initUi, toast, setStatus, waitMs, readConfig,
} from './core/shared.js';
import {
  markStartupInitialUiReady, revealApplicationWindow, settleStartupLayout, runStartup, armStartupFailsafe,
  installRejectionLog,
} from './core/startup.js';
import { hasHostBridge, invokeHost } from './utils/host.js';
import { operations } from './core/operations.js';
// HOOK(modules): feature module imports go here, in this order: video-link previews and replies,
// server context and strings, address functions, dates, image zoom, experience, icons, compact layout,
// community, modern layout; then session, API, realtime and settings.
import { initLayoutAndSocial } from './shell/wiring.js';
import { initSession, restoreSession, showAuthScreen } from './core/session.js';
import { connect, handlePageHide as teardownConnection } from './core/realtime.js';
import { loadSettings } from './core/settings-store.js';
import { loadStoredPttKey } from './voice/ptt-key-model.js';
// people/wiring: profiles and administration; settings/wiring: the settings window and its pages.
import { initProfiles } from './people/wiring.js';
import { initSettings } from './settings/wiring.js';
// app-chat-wiring: guilds, invitations and conversations.
import { initChat } from './chat/wiring.js';
// chat/replies-wiring: replies and the message action bar.
import { initReplies } from './chat/replies-wiring.js';
// chat/preview-wiring: link previews and the picture viewer.
import { initLinkPreviews } from './chat/preview-wiring.js';
// community/wiring: guilds, channels and invitations.
import { initCommunity } from './community/wiring.js';
// app-alerts-wiring: sounds, unread counts, message alerts and their rules.
import { initAlerts } from './alerts/wiring.js';
// app-voice-wiring: voice channels, the peer mesh and the voice preview.
import { initVoice } from './voice/wiring.js';
// updates/wiring: the client's own updates (settings page, dialog, check and install).
import { initUpdates, checkForUpdatesAtStart } from './updates/wiring.js';

export {
  $, ui, state, toast, setStatus, waitMs, readConfig,
  markStartupInitialUiReady, revealApplicationWindow, settleStartupLayout,
  hasHostBridge, invokeHost,
};

const UPDATE_CHECK_DELAY_MS = 2200;

export { showAuthScreen };

// ---- Page teardown ------------------------------------------------------------------------------
// Runs on `pagehide`, which fires only when the page really goes; `beforeunload` may still be
// cancelled by the user and must not leave the client offline.
function handlePageHide() {
  // Releases the global push-to-talk shortcut and closes with 1000 "user disconnect", silently.
  teardownConnection();
}

// ---- 3. Event handlers --------------------------------------------------------------------------
function attachEventHandlers() {
  // HOOK(handlers): control handlers of each feature (music volume is loaded here too).
  // The session hands the realtime module its callbacks.
  initSession();
  // HOOK(keys): page-wide keydown (Escape, push-to-talk), keyup and blur (push-to-talk),
  // data-ui-mode-target clicks. The alerts module listens for focus (the open conversation's unread
  // mark) and for the first gesture (the page's own sounds).
  window.addEventListener('pagehide', handlePageHide);
}

// ---- 4. Module initialisation -------------------------------------------------------------------
// Each feature module starts with its bindings and provides its declared operations
// (`provideOperations`, core/operations.js); the list of operations still awaited lives there too.
function initFeatureModules() {
  initAlerts();
  initProfiles();
  initSettings();
  // HOOK(init): initCommunityUI, initExperienceUI, initModernUI, in this order.
  initReplies();
  initLayoutAndSocial();
  initLinkPreviews();
  initChat();
  initCommunity();
  initVoice();
  initUpdates();
}

// ---- 5. Settings and first renders --------------------------------------------------------------
function loadSettingsAndRenderFirst() {
  loadSettings({ pttKeyFromStored: loadStoredPttKey });
  operations.renderVoiceSettings();
  // HOOK(settings): loadSettings(), initAndroidUI(), then the first renders (push-to-talk, share
  // button and count, legacy rooms, social panels, share hints, technical panel, noise hints,
  // notification, account and update settings), then refreshAppVersion().
}

// ---- 6. Device changes --------------------------------------------------------------------------
function watchMediaDevices() {
  navigator.mediaDevices?.addEventListener?.('devicechange', () => {
    if (!state.authenticated) return;
    Promise.resolve(operations.refreshDevices(false)).catch((error) => console.warn('Murmelo device refresh failed:', error));
  });
}

// ---- 7. Automatic update check ------------------------------------------------------------------
function scheduleUpdateCheck() {
  setTimeout(() => {
    if (!state.autoCheckUpdates) return;
    // Silent update check with the dialog allowed.
    checkForUpdatesAtStart();
  }, UPDATE_CHECK_DELAY_MS);
}

// ---- 8. Start-up run ----------------------------------------------------------------------------
export function bootstrap() {
  return runStartup({
    restoreSession,
    mustChangePassword: () => Boolean(state.account.mustChangePassword),
    showSignIn: () => showAuthScreen('login'),
    // HOOK(devices): refreshDevices with labels.
    refreshDevices: () => operations.refreshDevices(true),
    connect,
  });
}

// One failing step must not keep the window hidden: log it and go on to the reveal.
function runStep(name, step) {
  try {
    step();
  } catch (error) {
    console.warn(`Murmelo start-up step "${name}" failed:`, error);
  }
}

function start() {
  // First, so that a rejection anywhere in the steps below is reported.
  installRejectionLog();
  initUi(document);
  runStep('handlers', attachEventHandlers);
  runStep('modules', initFeatureModules);
  runStep('settings', loadSettingsAndRenderFirst);
  runStep('devices', watchMediaDevices);
  runStep('updates', scheduleUpdateCheck);
  armStartupFailsafe();
  bootstrap();
}

start();
