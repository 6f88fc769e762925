import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { setupPage } from './session-fixture.mjs';
import { FRONTEND_DIR, pageModulePaths } from './page-fixture.mjs';
import {
  AWAITED_OPERATIONS, OPERATION_NAMES, missingOperations, operations, provideFallbacks, provideOperations,
  resetOperations,
} from '../../core/operations.js';
import { initLayoutAndSocial } from '../../shell/wiring.js';
import { initChat } from '../../chat/wiring.js';
import { initReplies } from '../../chat/replies-wiring.js';
import { initLinkPreviews } from '../../chat/preview-wiring.js';
import { initCommunity } from '../../community/wiring.js';
import { initProfiles } from '../../people/wiring.js';
import { initSettings } from '../../settings/wiring.js';
import { initAlerts } from '../../alerts/wiring.js';
import { initVoice } from '../../voice/wiring.js';
import { initUpdates } from '../../updates/wiring.js';

function pageSources() {
  return pageModulePaths()
    .filter((name) => name !== 'core/operations.js')
    .map((name) => fs.readFileSync(path.join(FRONTEND_DIR, name), 'utf8'));
}

test('once the built modules start, the operations nobody provides are exactly the awaited ones', () => {
  setupPage();
  initAlerts();
  initProfiles();
  initSettings();
  initReplies();
  initLayoutAndSocial();
  initLinkPreviews();
  initChat();
  initCommunity();
  initVoice();
  initUpdates();
  assert.deepEqual(missingOperations(), [...AWAITED_OPERATIONS]);
});

test('every operation the page calls is declared, and every declared one is called somewhere', () => {
  const called = new Set();
  for (const source of pageSources()) {
    for (const match of source.matchAll(/(?<![\w/-])operations\.(\w+)/g)) called.add(match[1]);
  }
  const undeclared = [...called].filter((name) => !OPERATION_NAMES.includes(name));
  const unused = OPERATION_NAMES.filter((name) => !called.has(name));
  assert.deepEqual({ undeclared, unused }, { undeclared: [], unused: [] });
});

test('an undeclared name or a non-function is refused, and the table cannot grow', () => {
  assert.throws(() => provideOperations({ opneDm: () => {} }), /"opneDm" is not declared/);
  assert.throws(() => provideFallbacks({ openDm: 'yes' }), /must be a function/);
  assert.ok(Object.isFrozen(operations));
  assert.equal(operations.opneDm, undefined);
});

test('a missing operation does nothing; a fallback serves until the provider comes and keeps it listed', () => {
  resetOperations();
  assert.equal(operations.openUserProfile(3), undefined);
  const calls = [];
  provideFallbacks({ openUserProfile: (id) => { calls.push(['fallback', id]); return null; } });
  assert.equal(operations.openUserProfile(3), null);
  assert.ok(missingOperations().includes('openUserProfile'));
  provideOperations({ openUserProfile: (id) => { calls.push(['provider', id]); return { id }; } });
  assert.deepEqual(operations.openUserProfile(4), { id: 4 });
  assert.ok(!missingOperations().includes('openUserProfile'));
  assert.deepEqual(calls, [['fallback', 3], ['provider', 4]]);
});
