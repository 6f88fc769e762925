// Loads the real index page into jsdom (scripts off) for tests of the page's core modules.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';

export const FRONTEND_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const NOT_PAGE_CODE = new Set(['tests', 'vendor', 'assets']);

/** The page's own modules, as paths relative to the page folder ('core/realtime.js'), sorted. */
export function pageModulePaths(dir = FRONTEND_DIR, prefix = '') {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.isDirectory()) {
      if (!NOT_PAGE_CODE.has(entry.name) || prefix) found.push(...pageModulePaths(path.join(dir, entry.name), `${prefix}${entry.name}/`));
    } else if (entry.name.endsWith('.js')) {
      found.push(`${prefix}${entry.name}`);
    }
  }
  return found.sort();
}

export function readIndexHtml() {
  return fs.readFileSync(path.join(FRONTEND_DIR, 'index.html'), 'utf8');
}

/** A fresh jsdom window with the index page parsed (no scripts run). */
export function loadIndexPage() {
  return new JSDOM(readIndexHtml(), { url: 'http://127.0.0.1/index.html' }).window;
}

/**
 * An element's name as read from its own text: what is hidden from assistive technology is left out,
 * white space collapsed.
 */
export function spokenText(element) {
  const parts = [];
  const walk = (node) => {
    if (node.nodeType === 3) parts.push(node.nodeValue);
    else if (node.nodeType === 1 && node.getAttribute('aria-hidden') !== 'true') node.childNodes.forEach(walk);
  };
  walk(element);
  return parts.join(' ').replace(/\s+/g, ' ').trim();
}

/** Lets queued promise callbacks run (setImmediate is never faked by the tests). */
export function flushMicrotasks() {
  return new Promise((resolve) => setImmediate(resolve));
}

/** Stand-ins for every hook or action the layout takes, each recording its name into `calls`. */
export function recordingBindings(names, calls = []) {
  return Object.fromEntries(names.map((name) => [name, (...args) => { calls.push([name, ...args]); }]));
}
