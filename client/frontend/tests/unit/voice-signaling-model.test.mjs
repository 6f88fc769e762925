import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sessionDescriptionOf, candidateOf, connectionKey, queueCandidate, CANDIDATE_QUEUE_MAX } from '../../voice/signaling-model.js';

test('relayed payload shapes: descriptions, candidates and connection ids', () => {
  const descriptions = [
    [{ type: 'offer', sdp: 'v=0' }, 'offer', { type: 'offer', sdp: 'v=0' }],
    [{ type: 'answer', sdp: 'v=0', extra: 1 }, 'answer', { type: 'answer', sdp: 'v=0' }],
    [{ type: 'answer', sdp: 'v=0' }, 'offer', null],
    [{ type: 'offer', sdp: '' }, 'offer', null],
    [{ type: 'offer', sdp: 'x'.repeat(64 * 1024 + 1) }, 'offer', null],
    [{ type: 'offer' }, 'offer', null],
    ['v=0', 'offer', null],
  ];
  for (const [payload, type, expected] of descriptions) assert.deepEqual(sessionDescriptionOf(payload, type), expected, JSON.stringify(payload).slice(0, 60));
  const candidates = [
    [{ candidate: 'candidate:1 1 udp 1 127.0.0.1 5000 typ host', sdpMid: '0', sdpMLineIndex: 0, usernameFragment: 'ab' },
      { candidate: 'candidate:1 1 udp 1 127.0.0.1 5000 typ host', sdpMid: '0', sdpMLineIndex: 0, usernameFragment: 'ab' }],
    [{ candidate: '', sdpMid: '0', sdpMLineIndex: null }, { candidate: '', sdpMid: '0' }],
    [{ candidate: 'c', sdpMLineIndex: 1 }, { candidate: 'c', sdpMLineIndex: 1 }],
    [{ candidate: 'c' }, null],
    [{ candidate: 'c', sdpMid: 5 }, null],
    [{ candidate: 'c', sdpMid: '0', sdpMLineIndex: -1 }, null],
    [{ candidate: 'x'.repeat(3000), sdpMid: '0' }, null],
    [{ candidate: 7, sdpMid: '0' }, null],
    [null, null],
  ];
  for (const [payload, expected] of candidates) assert.deepEqual(candidateOf(payload), expected, JSON.stringify(payload)?.slice(0, 60));
  const keys = [[12, '12'], ['c7', 'c7'], ['', ''], [null, ''], [{}, ''], ['x'.repeat(129), ''], [Number.POSITIVE_INFINITY, '']];
  for (const [value, expected] of keys) assert.equal(connectionKey(value), expected, String(value));
});

test('the candidate queue is bounded', () => {
  const queue = [];
  for (let i = 0; i < CANDIDATE_QUEUE_MAX; i += 1) assert.equal(queueCandidate(queue, { candidate: String(i) }), true);
  assert.equal(queueCandidate(queue, { candidate: 'one too many' }), false);
  assert.equal(queue.length, CANDIDATE_QUEUE_MAX);
  assert.equal(queue[0].candidate, '0');
});
