// The loudness chosen for each account (0..2, 1 = normal), kept on this computer. A stored table is
// checked entry by entry: values out of range are clamped, anything that is not a volume of an
// account is dropped.

const MAX_ENTRIES = 1000;

function isUserId(key) {
  return /^[1-9][0-9]{0,15}$/.test(key);
}

/** The stored table made safe: `{ userId: volume }` with volumes clamped to 0..2. */
export function sanitizeVoiceVolumes(stored) {
  const volumes = {};
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return volumes;
  for (const [key, value] of Object.entries(stored).slice(0, MAX_ENTRIES)) {
    if (!isUserId(key) || typeof value !== 'number' || !Number.isFinite(value)) continue;
    volumes[key] = Math.min(2, Math.max(0, value));
  }
  return volumes;
}

/**
 * @param {object} bindings
 * @param {() => Storage|null} bindings.storage
 * @param {string} bindings.key the local-storage key
 */
export function createVoiceVolumes({ storage, key }) {
  let table = null;

  function current() {
    if (table) return table;
    let parsed = null;
    try {
      const raw = storage()?.getItem(key);
      parsed = raw == null ? null : JSON.parse(raw);
    } catch {
      parsed = null;
    }
    table = sanitizeVoiceVolumes(parsed);
    return table;
  }

  /** The saved volume of an account, or null when none is saved (the card then starts at 100 %). */
  function load(userId) {
    const value = current()[String(userId)];
    return value === undefined ? null : value;
  }

  function save(userId, volume) {
    if (!isUserId(String(userId)) || !Number.isFinite(Number(volume))) return;
    const next = { ...current() };
    delete next[String(userId)];
    // Normal loudness needs no entry; the newest entries are kept when the table is full.
    if (Number(volume) !== 1) next[String(userId)] = Math.min(2, Math.max(0, Number(volume)));
    const keys = Object.keys(next);
    for (const old of keys.slice(0, Math.max(0, keys.length - MAX_ENTRIES))) delete next[old];
    table = next;
    try {
      storage()?.setItem(key, JSON.stringify(next));
    } catch (error) {
      console.warn('Murmelo voice volumes were not saved:', error);
    }
  }

  return { load, save };
}
