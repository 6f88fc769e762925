import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createVoiceVolumes, sanitizeVoiceVolumes } from '../../audio/volumes.js';

function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return { getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, String(v)), data };
}

test('a stored table keeps account volumes, clamped to 0..2, and drops everything else', () => {
  const cases = [
    ['in range', { 7: 1.5, 8: 0 }, { 7: 1.5, 8: 0 }],
    ['out of range', { 7: 9, 8: -1 }, { 7: 2, 8: 0 }],
    ['not numbers', { 7: '1.5', 8: null, 9: Number.NaN }, {}],
    ['not account ids', { abc: 1.2, '-3': 1.2, 0: 1.2, '1.5': 1.2, __proto__: { 5: 1 } }, {}],
    ['not a table', [1.5], {}],
    ['nothing stored', null, {}],
  ];
  for (const [name, stored, expected] of cases) assert.deepEqual(sanitizeVoiceVolumes(stored), expected, name);
});

test('volumes are saved per account and read back; a damaged record loads as none', () => {
  const storage = memoryStorage({ vols: '{"7": 3, "x": 1}' });
  const volumes = createVoiceVolumes({ storage: () => storage, key: 'vols' });
  assert.equal(volumes.load(7), 2);
  assert.equal(volumes.load(8), null);
  volumes.save(8, 0.25);
  volumes.save(7, 1);
  assert.deepEqual(JSON.parse(storage.data.get('vols')), { 8: 0.25 });
  const reread = createVoiceVolumes({ storage: () => storage, key: 'vols' });
  assert.equal(reread.load(8), 0.25);
  assert.equal(reread.load(7), null);
  const damaged = createVoiceVolumes({ storage: () => memoryStorage({ vols: '{oops' }), key: 'vols' });
  assert.equal(damaged.load(8), null);
});
