// Voice channels on the first screen: the call machinery (voice/call-wiring.js: session, peer mesh,
// microphone, playback, voice preview) is not needed to draw it, so it is fetched on its own beside
// the page's start. Its declared operations, frames and connection events are taken here at once and
// forwarded (core/lazy-feature.js): before it is loaded, questions answer "nothing in voice yet",
// redraws wait for it, and work and events wait for it in the order they came.

import { toast } from '../core/shared.js';
import { provideOperations } from '../core/operations.js';
import { onConnection, onServerMessage } from '../core/connection-events.js';
import { createLazyFeature } from '../core/lazy-feature.js';

const TEXT = Object.freeze({ unavailable: 'Голосовые каналы недоступны: не удалось загрузить голосовой модуль' });

/** The frames the call machinery handles. */
export const VOICE_MESSAGE_TYPES = Object.freeze([
  'voice-switched', 'voice-kicked', 'voice-kick-ok', 'peer-joined', 'peer-profile', 'peer-left', 'offer', 'answer',
  'ice-candidate', 'error',
]);

// Questions and commands with nothing to act on before a call exists.
const ANSWERS = Object.freeze({
  canKickVoiceUser: false,
  closeVoiceChannelPasswordModal: undefined,
  refreshOwnParticipant: undefined,
  releaseGlobalPttShortcut: undefined,
  pausePttForKeyChoice: undefined,
});
// Redraws of the voice controls from the state.
const DRAWS = Object.freeze(['updateMicState', 'updateDeafenState', 'updatePttState', 'refreshViewHeader', 'renderVoicePreview']);
// Work the user or the connection asked for, with the answer when voice could not be loaded.
const WORK = Object.freeze({
  previewVoiceChannel: () => toast(TEXT.unavailable),
  leaveVoiceChannel: () => false,
  kickVoiceUser: () => false,
  rejoinVoiceAfterReconnect: () => undefined,
  applyVoiceSettings: () => undefined,
  setPttEnabled: () => undefined,
});

function forwardedOperations(voice) {
  const pick = (name) => (call) => call.operations[name];
  return {
    ...Object.fromEntries(Object.entries(ANSWERS).map(([name, idle]) => [name, voice.answer(pick(name), idle)])),
    ...Object.fromEntries(DRAWS.map((name) => [name, voice.draw(pick(name))])),
    ...Object.fromEntries(Object.entries(WORK).map(([name, unavailable]) => [name, voice.wait(pick(name), unavailable)])),
  };
}

function followConnection(voice) {
  for (const type of VOICE_MESSAGE_TYPES) onServerMessage(type, voice.wait((call) => call.messages[type]));
  onConnection('connection-lost', voice.wait((call) => call.connection.lost));
  onConnection('connection-lost', voice.wait((call) => call.connection.drawLost), { phase: 'view' });
  onConnection('connection-ready', voice.wait((call) => call.connection.ready));
  onConnection('signed-out', voice.wait((call) => call.connection.signedOut));
}

let voice = null;

/**
 * Starts loading the call machinery and provides its operations and subscriptions at once. Returns
 * the promise of the started machinery (see `startVoiceCall`), or of null when it could not be
 * loaded; it never rejects.
 */
export function initVoice({ load = () => import('./call-wiring.js').then((module) => module.startVoiceCall()) } = {}) {
  if (voice) return voice.ready;
  voice = createLazyFeature('voice', load);
  provideOperations(forwardedOperations(voice));
  followConnection(voice);
  return voice.ready;
}
