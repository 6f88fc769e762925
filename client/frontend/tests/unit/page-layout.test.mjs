// The page's folder rules, read from the import statements of every page module:
//   - core/ imports no feature folder;
//   - audio/ is the sound engine under voice and settings: it imports only core/ and utils/, draws
//     no interface of its own and never touches the operations table;
//   - a feature folder imports core/, audio/, utils/, the shared top-level modules and other
//     features' pure models, never another feature's interface code;
//   - in a feature folder, only its wiring files (`wiring.js`, `*-wiring.js`) touch the operations
//     table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { FRONTEND_DIR, pageModulePaths } from './page-fixture.mjs';

const FEATURES = ['voice', 'chat', 'community', 'alerts', 'people', 'settings', 'shell', 'updates'];
// Top-level modules every folder may use: build facts, the icon set, the server context.
const SHARED_TOP = new Set(['config.js', 'version.js', 'icons.js', 'server-context.js']);
// The named top-level modules that belong to a subsystem.
const TOP_OWNER = {
  'community-ui.js': 'community', 'modern-ui.js': 'shell', 'settings-ui.js': 'settings', 'noise-gate-worklet.js': 'audio',
  'youtube-preview.js': 'chat', 'image-zoom.js': 'chat', 'message-replies.js': 'chat', 'message-actions.js': 'chat',
};

function ownerOf(modulePath) {
  const [first, ...rest] = modulePath.split('/');
  if (rest.length) return first;
  if (SHARED_TOP.has(modulePath)) return 'shared';
  return TOP_OWNER[modulePath] || 'root';
}

const isModel = (modulePath) => /(^|\/|-)model\.js$/.test(modulePath);
const isWiring = (modulePath) => /(^|\/|-)wiring\.js$/.test(modulePath);

/** Page-relative targets of every static, re-exported and dynamic import, plus worklet URLs. */
export function importsOf(modulePath, source) {
  const specifiers = [
    ...source.matchAll(/^\s*(?:import|export)\s[^'"]*?from\s*['"]([^'"]+)['"]/gm),
    ...source.matchAll(/^\s*import\s*['"]([^'"]+)['"]/gm),
    ...source.matchAll(/\bimport\(\s*['"]([^'"]+)['"]\s*\)/g),
    ...source.matchAll(/new URL\(\s*['"]([^'"]+)['"]\s*,\s*import\.meta\.url/g),
  ].map((m) => m[1]).filter((s) => s.startsWith('.'));
  return specifiers.map((s) => path.posix.normalize(path.posix.join(path.posix.dirname(modulePath), s)));
}

function layoutFindings(modules) {
  const findings = [];
  for (const [modulePath, source] of modules) {
    const owner = ownerOf(modulePath);
    for (const target of importsOf(modulePath, source)) {
      const targetOwner = ownerOf(target);
      if (targetOwner === owner || targetOwner === 'shared' || targetOwner === 'utils') continue;
      if (owner === 'core' && targetOwner !== 'core') findings.push(`${modulePath} -> ${target}: core imports no feature`);
      if (owner === 'audio' && targetOwner !== 'core') findings.push(`${modulePath} -> ${target}: audio imports only core`);
      if (owner === 'audio' && target === 'core/operations.js') findings.push(`${modulePath} -> ${target}: audio uses no operations`);
      if (FEATURES.includes(owner)) {
        if (target === 'core/operations.js' && !isWiring(modulePath)) {
          findings.push(`${modulePath} -> ${target}: only the folder's wiring file uses the operations table`);
        } else if (targetOwner !== 'core' && targetOwner !== 'audio' && !isModel(target)) {
          findings.push(`${modulePath} -> ${target}: another feature's interface code`);
        }
      }
    }
  }
  return findings;
}

const pageModules = () => pageModulePaths().map((p) => [p, fs.readFileSync(path.join(FRONTEND_DIR, p), 'utf8')]);

test('the page keeps its folder rules', () => {
  assert.deepEqual(layoutFindings(pageModules()), []);
});

test('every page module sits in a known folder or is a named top-level module', () => {
  const known = new Set(['core', 'utils', 'audio', ...FEATURES]);
  const stray = pageModulePaths().filter((p) => {
    const owner = ownerOf(p);
    return p.includes('/') ? !known.has(owner) : owner === 'root' && !['app.js'].includes(p);
  });
  assert.deepEqual(stray, []);
});

test('the rules catch each kind of breach', () => {
  const cases = [
    ['core/session.js', "import { x } from '../voice/model.js';", 'core imports no feature'],
    ['core/session.js', "const m = await import('../chat/chat-ui.js');", 'core imports no feature'],
    ['chat/render.js', "import { renderVoice } from '../voice/voice-ui.js';", "another feature's interface code"],
    ['chat/render.js', "export { initModernUI } from '../modern-ui.js';", "another feature's interface code"],
    ['chat/render.js', "import { operations } from '../core/operations.js';", 'operations table'],
    ['audio/playback.js', "import { cardOf } from '../voice/cards.js';", 'audio imports only core'],
    ['audio/playback.js', "import { operations } from '../core/operations.js';", 'audio uses no operations'],
  ];
  for (const [file, source, expected] of cases) {
    const found = layoutFindings([[file, source]]);
    assert.equal(found.length, 1, `${file}: ${source}`);
    assert.ok(found[0].endsWith(expected), found[0]);
  }
  const allowed = [
    ['chat/wiring.js', "import { operations } from '../core/operations.js';"],
    ['voice/audio-wiring.js', "import { operations } from '../core/operations.js';"],
    ['voice/peers.js', "import { createVoicePlayback } from '../audio/playback.js';"],
    ['chat/render.js', "import { voiceMemberCount } from '../voice/model.js';"],
    ['chat/render.js', "import { escapeHtml } from '../utils/strings.js';\nimport { uiIcon } from '../icons.js';"],
    ['community/render.js', "import { initCommunityUI } from '../community-ui.js';"],
  ];
  for (const [file, source] of allowed) assert.deepEqual(layoutFindings([[file, source]]), [], source);
});
