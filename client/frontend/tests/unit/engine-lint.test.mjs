// The lint guard against web features the host's engine (Chromium 102) lacks: the repository's own
// ESLint and stylelint settings, run on small samples as if they were page files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import stylelint from 'stylelint';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
const eslint = new ESLint({ cwd: root });

async function scriptFindings(code) {
  const [result] = await eslint.lintText(code, { filePath: path.join(root, 'client/frontend/engine-sample.js') });
  return result.messages.map((m) => (m.fatal ? 'parse error' : m.ruleId));
}

async function styleFindings(code) {
  const { results } = await stylelint.lint({ code, codeFilename: path.join(root, 'client/frontend/engine-sample.css'), cwd: root });
  return results[0].warnings.map((w) => w.rule);
}

const restricted = 'no-restricted-properties';
const restrictedSyntax = 'no-restricted-syntax';

test('page scripts: each kind of member newer than Chromium 102 is refused', async () => {
  const cases = [
    // Static members
    ['AbortSignal.timeout', 'export const probe = () => AbortSignal.timeout(5000);', restricted],
    ['AbortSignal.timeout through window', 'export const probe = () => window.AbortSignal.timeout(5000);', restrictedSyntax],
    ['AbortSignal.any', 'export const probe = (a, b) => AbortSignal.any([a, b]);', restricted],
    ['Object.groupBy', 'export const probe = (items) => Object.groupBy(items, (i) => i.kind);', restricted],
    ['Map.groupBy', 'export const probe = (items) => Map.groupBy(items, (i) => i.kind);', restricted],
    ['Promise.withResolvers', 'export const probe = () => Promise.withResolvers();', restricted],
    ['Array.fromAsync', 'export const probe = (source) => Array.fromAsync(source);', restricted],
    ['URL.canParse', 'export const probe = (text) => URL.canParse(text);', restricted],
    ['Response.json', 'export const probe = () => Response.json({});', restricted],
    // Prototype methods
    ['toSorted', 'export const probe = (items) => items.toSorted();', restricted],
    ['toReversed', 'export const probe = (items) => items.toReversed();', restricted],
    ['with', 'export const probe = (items) => items.with(0, 1);', restricted],
    ['Set union', 'export const probe = (a, b) => a.union(b);', restricted],
    ['Set intersection', 'export const probe = (a, b) => a.intersection(b);', restricted],
    ['Set difference', 'export const probe = (a, b) => a.difference(b);', restricted],
    ['Set symmetricDifference', 'export const probe = (a, b) => a.symmetricDifference(b);', restricted],
    ['Set isSubsetOf', 'export const probe = (a, b) => a.isSubsetOf(b);', restricted],
    ['Set isSupersetOf', 'export const probe = (a, b) => a.isSupersetOf(b);', restricted],
    ['Set isDisjointFrom', 'export const probe = (a, b) => a.isDisjointFrom(b);', restricted],
    ['String isWellFormed', 'export const probe = (text) => text.isWellFormed();', restricted],
    ['String toWellFormed', 'export const probe = (text) => text.toWellFormed();', restricted],
    ['checkVisibility', 'export const probe = (el) => el.checkVisibility();', restricted],
    // Shapes a property list cannot name
    ['iterator helpers', 'export const probe = (map) => map.values().map((v) => v.id);', restrictedSyntax],
    ['stream async iteration', 'export async function probe(reply) { for await (const chunk of reply.body) void chunk; }', restrictedSyntax],
    // Syntax after ES2022 does not parse at all
    ['regular expression v flag', 'export const probe = (t) => /[\\p{L}--[a-z]]/v.test(t);', 'parse error'],
    ['using declaration', 'export function probe(r) { using handle = r; return handle; }', 'parse error'],
  ];
  for (const [name, code, rule] of cases) {
    assert.ok((await scriptFindings(code)).includes(rule), `${name} should be refused by ${rule}`);
  }
});

test('page scripts: what Chromium 102 has passes, including look-alikes of the refused members', async () => {
  const allowed = [
    'export const probe = (items) => [items.findLast(Boolean), items.findLastIndex(Boolean), items.at(-1)];',
    'export const probe = (value) => structuredClone(value);',
    'export const probe = (o) => Object.hasOwn(o, "id");',
    'export const probe = (buffer) => Atomics.waitAsync(new Int32Array(buffer), 0, 0);',
    'export const probe = () => AbortSignal.abort();',
    'export const probe = (signal) => signal.throwIfAborted();',
    'export const probe = (ms) => { const c = new AbortController(); setTimeout(() => c.abort(), ms); return c.signal; };',
    'export const probe = (items) => [...items].sort();',
    'export const probe = (o) => [Object.entries(o).map(([k]) => k), Object.values(o).filter(Boolean)];',
    'export const probe = (map) => Array.from(map.values()).map((v) => v.id);',
    'export const probe = (options) => options.timeout;',
  ];
  for (const code of allowed) assert.deepEqual(await scriptFindings(code), [], code);
});

test('page style sheets: features newer than Chromium 102 are refused, older ones pass', async () => {
  const refused = [
    ['the :has() selector', '.row:has(.badge) { color: red; }'],
    ['container queries', '@container (min-width: 400px) { .row { color: red; } }'],
    ['nesting', '.row { & .badge { color: red; } }'],
    ['dynamic viewport units', '.shell { height: 100dvh; }'],
  ];
  for (const [name, code] of refused) {
    assert.ok((await styleFindings(code)).includes('plugin/no-unsupported-browser-features'), `${name} should be refused`);
  }
  const allowed = [
    '.row { display: grid; gap: 0 10px; aspect-ratio: 1; inset: 0; accent-color: red; }',
    '.row:is(.a, .b):focus-visible { color: red; }',
    '@layer base { .row { color: red; } }',
  ];
  for (const code of allowed) assert.deepEqual(await styleFindings(code), [], code);
});
