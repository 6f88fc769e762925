// The first screen's modules are listed in index.html for one-wave fetching; the list must follow
// the imports, or a module would again be fetched late (or a dead one fetched for nothing).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { FRONTEND_DIR } from './page-fixture.mjs';
import { staticGraph, withPreloads } from '../../../../scripts/lib/page-modulepreload.mjs';

test('index.html preloads exactly the static import graph of the main module', () => {
  const html = fs.readFileSync(path.join(FRONTEND_DIR, 'index.html'), 'utf8');
  const listed = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);
  assert.deepEqual(listed, staticGraph(), 'run node scripts/lib/page-modulepreload.mjs');
  for (const module of listed) assert.ok(fs.existsSync(path.join(FRONTEND_DIR, module)), module);
});

test('the graph follows static imports and re-exports through folders, once each, and leaves dynamic imports out', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'murmelo-graph-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const files = {
    'app.js': "import { a } from './core/a.js';\nimport './side.js';\nexport { b } from \"./feature/b.js\";\nconst later = () => import('./lazy.js');\n",
    'core/a.js': "import { b } from '../feature/b.js';\nexport const a = b;\n",
    'feature/b.js': "import {\n  c,\n} from './c.js';\nexport const b = c;\n",
    'feature/c.js': 'export const c = 1;\n',
    'side.js': '',
    'lazy.js': "import './never.js';\n",
  };
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), text);
  }
  assert.deepEqual(staticGraph('app.js', dir), ['app.js', 'core/a.js', 'side.js', 'feature/b.js', 'feature/c.js']);
});

test('the list is written between its markers and nowhere else; a page without markers is refused', () => {
  const html = '<head>\n  <!-- modulepreload: written by scripts/lib/page-modulepreload.mjs -->\n  <link rel="modulepreload" href="old.js">\n  <!-- /modulepreload -->\n</head>';
  const next = withPreloads(html, ['app.js', 'core/a.js']);
  assert.equal(next, '<head>\n  <!-- modulepreload: written by scripts/lib/page-modulepreload.mjs -->\n  <link rel="modulepreload" href="app.js">\n  <link rel="modulepreload" href="core/a.js">\n  <!-- /modulepreload -->\n</head>');
  assert.equal(withPreloads(next, ['app.js', 'core/a.js']), next);
  assert.throws(() => withPreloads('<head></head>', ['app.js']), /no modulepreload markers/);
});
