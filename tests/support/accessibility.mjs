// Accessibility checks in the real page: axe-core from npm is evaluated in the page and run on what it
// shows. The source goes in through the debugging protocol's own evaluation: an added inline <script>
// is refused by the host page's content-security policy, which lets only hashed inline scripts run.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { waitForSettledStyles } from './appearance.mjs';

const AXE_SOURCE_PATH = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const BLOCKING_IMPACTS = new Set(['serious', 'critical']);

let axeSource = null;

async function ensureAxe(page) {
  if (await page.evaluate(() => typeof window.axe?.run === 'function')) return;
  axeSource ??= await readFile(AXE_SOURCE_PATH, 'utf8');
  // Evaluated as a script; the trailing expression keeps the whole library out of the reply.
  await page.evaluate(`${axeSource}\n;void 0`);
}

/**
 * Serious and critical axe violations on the page once its colours have settled:
 * `[{id, impact, help, nodes}]`, each node given by its selector, the start of its markup and axe's reason.
 */
export async function seriousViolations(page) {
  await ensureAxe(page);
  await waitForSettledStyles(page);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({ impact: n.impact, target: n.target.join(' '), html: n.html.slice(0, 160), why: n.failureSummary })),
    }));
  });
  return violations
    .map((v) => ({ ...v, nodes: v.nodes.filter((n) => BLOCKING_IMPACTS.has(n.impact ?? v.impact)) }))
    .filter((v) => v.nodes.length > 0);
}

/** Fails with every serious or critical violation of `screen` listed, rule by rule. */
export async function assertAccessible(page, screen) {
  const violations = await seriousViolations(page);
  const report = violations.map((v) => `${v.id} (${v.impact}): ${v.help}\n`
    + v.nodes.map((n) => `  ${n.target}  ${n.html}\n    ${(n.why || '').replace(/\s+/g, ' ')}`).join('\n'));
  assert.deepEqual(report, [], `${screen}: serious or critical accessibility violations`);
}
