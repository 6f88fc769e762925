// Video titles, looked up once per video id for the page's lifetime. The cache holds the pending or
// finished lookup, so cards of one video share one request; it keeps the newest 128 ids.

export const TITLE_CACHE_LIMIT = 128;
export const TITLE_MAX_CHARS = 200;
export const FALLBACK_TITLE = 'YouTube';

function titleOf(reply) {
  const title = reply?.title;
  if (typeof title !== 'string' || !title.trim()) return FALLBACK_TITLE;
  // By characters, so a cut never splits a surrogate pair.
  return Array.from(title).slice(0, TITLE_MAX_CHARS).join('');
}

/** `lookup(id, request)` resolves the title; `request(path)` answers the server's JSON. */
export function createTitleCache(limit = TITLE_CACHE_LIMIT) {
  const entries = new Map();
  return {
    lookup(id, request) {
      if (entries.has(id)) return entries.get(id);
      if (entries.size >= limit) entries.delete(entries.keys().next().value);
      const pending = Promise.resolve()
        .then(() => request(`/api/link-preview/youtube?video_id=${encodeURIComponent(id)}`))
        .then(titleOf, () => FALLBACK_TITLE);
      entries.set(id, pending);
      return pending;
    },
    has: (id) => entries.has(id),
    get size() { return entries.size; },
  };
}
