// Voice's call machinery that cannot be loaded: the page still starts, the failure is logged once,
// and voice answers as unavailable, with a toast when the user asks for a voice channel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setupPage } from './session-fixture.mjs';
import { toast, ui } from '../../core/shared.js';
import { operations } from '../../core/operations.js';
import { announceConnection, dispatchServerMessage } from '../../core/connection-events.js';
import { initVoice } from '../../voice/wiring.js';

test('a failed load is logged once, and asking for a voice channel says voice is unavailable', async (t) => {
  setupPage();
  const warnings = [];
  t.mock.method(console, 'warn', (...args) => warnings.push(args));
  const ready = initVoice({ load: () => Promise.reject(new Error('404 voice/call-wiring.js')) });
  const frame = dispatchServerMessage({ type: 'peer-joined', id: 4 });
  announceConnection('connection-lost', { reconnecting: true });
  assert.equal(await ready, null);
  await frame;
  assert.equal(await operations.leaveVoiceChannel(), false);
  assert.equal(operations.canKickVoiceUser(7), false);
  await operations.previewVoiceChannel(12);
  assert.match(ui.toast.textContent, /^Голосовые каналы недоступны/);
  clearTimeout(toast.timer);
  assert.equal(warnings.length, 1, warnings.map((args) => args[0]).join('\n'));
  assert.match(warnings[0][0], /^Murmelo voice failed to load/);
});
