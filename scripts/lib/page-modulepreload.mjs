#!/usr/bin/env node
// The page's first screen needs the whole static import graph of app.js before its first line runs;
// fetched import by import that is a waterfall as deep as the graph. `<link rel="modulepreload">` for
// every module of the graph lets the engine fetch them all in one wave. This script computes the
// graph and keeps the list in index.html between its two markers:
//   node scripts/lib/page-modulepreload.mjs          rewrite the list
//   node scripts/lib/page-modulepreload.mjs --check  exit 1 when the list is stale
// A page unit test runs the check, so the list can never fall behind the imports.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const PAGE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../client/frontend');
export const BEGIN = '<!-- modulepreload: written by scripts/lib/page-modulepreload.mjs -->';
export const END = '<!-- /modulepreload -->';

// Static imports and re-exports only: what a dynamic import() loads is not on the first screen.
const STATIC_IMPORT = /^\s*(?:import|export)\s(?:[^'";]*?\sfrom\s*)?['"](\.{1,2}\/[^'"]+)['"]/gm;

/** Page-relative paths of every module app.js reaches through static imports, breadth first. */
export function staticGraph(entry = 'app.js', pageDir = PAGE_DIR) {
  const seen = new Set([entry]);
  const queue = [entry];
  for (let i = 0; i < queue.length; i++) {
    const source = fs.readFileSync(path.join(pageDir, queue[i]), 'utf8');
    for (const match of source.matchAll(STATIC_IMPORT)) {
      const target = path.posix.normalize(path.posix.join(path.posix.dirname(queue[i]), match[1]));
      if (!seen.has(target)) {
        seen.add(target);
        queue.push(target);
      }
    }
  }
  return queue;
}

export function preloadBlock(modules) {
  const links = modules.map((m) => `  <link rel="modulepreload" href="${m}">`);
  return [`  ${BEGIN}`, ...links, `  ${END}`].join('\n');
}

/** index.html with its list replaced; throws when the markers are missing. */
export function withPreloads(html, modules) {
  const start = html.indexOf(`  ${BEGIN}`);
  const end = html.indexOf(END);
  if (start < 0 || end < start) throw new Error('index.html has no modulepreload markers');
  return html.slice(0, start) + preloadBlock(modules) + html.slice(end + END.length);
}

function main() {
  const file = path.join(PAGE_DIR, 'index.html');
  const html = fs.readFileSync(file, 'utf8');
  const next = withPreloads(html, staticGraph());
  if (process.argv.includes('--check')) {
    if (next !== html) {
      console.error('index.html: the modulepreload list is stale; run node scripts/lib/page-modulepreload.mjs');
      process.exit(1);
    }
    return;
  }
  if (next !== html) fs.writeFileSync(file, next);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
