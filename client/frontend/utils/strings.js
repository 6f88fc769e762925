// Text helpers shared by every module that builds markup.

const HTML_ENTITIES = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  "'": '&#39;',
  '"': '&quot;',
};

// Markup built from server or user text always goes through this.
export function escapeHtml(value) {
  return String(value ?? '').replace(/[&<>'"]/g, (ch) => HTML_ENTITIES[ch]);
}

// First character of each of the first two words, upper-cased; "?" for an empty name.
export function initials(name) {
  const words = String(name ?? '').trim().split(/\s+/).filter(Boolean);
  if (!words.length) return '?';
  // Array.from keeps surrogate pairs (emoji, rare scripts) whole.
  return words.slice(0, 2).map((word) => Array.from(word)[0].toUpperCase()).join('');
}
