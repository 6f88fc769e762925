// Each field of the shared state has one owning feature, the only one whose modules write it; the
// others read it or ask the owner through a function. The check reads every page module for writes:
// assignments, updates, and the mutating calls of arrays, maps and sets stored in a field. A write
// through a computed name (`state[key] = …`) hides the field, so it counts as a finding of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { FRONTEND_DIR, pageModulePaths } from './page-fixture.mjs';

// Named top-level modules belong to the subsystem they draw.
const TOP_OWNER = { 'community-ui.js': 'community', 'modern-ui.js': 'shell', 'settings-ui.js': 'settings' };

function featureOf(modulePath) {
  return modulePath.includes('/') ? modulePath.split('/')[0] : TOP_OWNER[modulePath] || modulePath;
}

const WRITE = /\bstate\.(\w+)\s*(?:=(?!=)|\+=|-=|\*=|\/=|\|\|=|&&=|\?\?=|\+\+|--|\.(?:push|pop|shift|unshift|splice|set|delete|clear|add|sort|reverse)\()/g;
const PRE_UPDATE = /(?:\+\+|--)\s*state\.(\w+)/g;
const COMPUTED_WRITE = /\bstate\[[^\]]+\]\s*(?:=(?!=)|\+=|-=)/g;

/** { field: Set(feature) } and the computed writes, from [modulePath, source] pairs. */
export function stateWrites(modules) {
  const writers = new Map();
  const computed = [];
  for (const [modulePath, source] of modules) {
    const feature = featureOf(modulePath);
    for (const match of [...source.matchAll(WRITE), ...source.matchAll(PRE_UPDATE)]) {
      if (!writers.has(match[1])) writers.set(match[1], new Set());
      writers.get(match[1]).add(feature);
    }
    for (const match of source.matchAll(COMPUTED_WRITE)) computed.push(`${modulePath}: ${match[0].trim()}`);
  }
  return { writers, computed };
}

function sharedFields({ writers }) {
  return [...writers].filter(([, features]) => features.size > 1).map(([field, features]) => `${field}: ${[...features].sort().join(', ')}`);
}

test('no state field is written from modules of two features, nor through a computed name', () => {
  const modules = pageModulePaths().map((p) => [p, fs.readFileSync(path.join(FRONTEND_DIR, p), 'utf8')]);
  const found = stateWrites(modules);
  assert.deepEqual({ shared: sharedFields(found), computed: found.computed }, { shared: [], computed: [] });
});

test('the check sees each kind of write and tells features apart', () => {
  const cases = [
    ['an assignment', 'state.activeGuildId = 4;'],
    ['a compound assignment', 'state.reconnectAttempt += 1;'],
    ['an update', 'state.reconnectAttempt++;'],
    ['a prefix update', '--state.reconnectAttempt;'],
    ['a map change', 'state.unreadDms.set(3, 1);'],
    ['an array change', 'state.adminUsers.push(user);'],
    ['a logical assignment', 'state.social ??= {};'],
  ];
  for (const [name, write] of cases) {
    const field = write.match(/state\.(\w+)/)[1];
    const found = stateWrites([['chat/chat-ui.js', write], ['voice/session.js', write], ['voice/peers.js', write]]);
    assert.deepEqual(sharedFields(found), [`${field}: chat, voice`], name);
  }
  const reads = stateWrites([['chat/chat-ui.js', 'if (state.activeGuildId === 4 || state.muted == null) state.unreadDms.get(3);'],
    ['voice/session.js', 'state.activeGuildId = 4;']]);
  assert.deepEqual(sharedFields(reads), [], 'comparisons and reads are not writes');
  assert.deepEqual(sharedFields(stateWrites([['community-ui.js', 'state.activeGuildId = 1;'], ['community/wiring.js', 'state.activeGuildId = 0;']])), [],
    'a named top-level module and its folder are one feature');
  assert.equal(stateWrites([['alerts/alerts.js', 'state[key] = new Map();']]).computed.length, 1);
});
