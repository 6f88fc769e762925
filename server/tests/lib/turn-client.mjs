// The smallest TURN client that proves a credential: one Allocate over UDP with the long-term
// credential mechanism, as a browser would send it, and the Refresh that keeps a relay alive. Resolves
// with the outcome; never throws on a refusal.
import dgram from 'node:dgram';
import { createHash, createHmac, randomBytes } from 'node:crypto';

const MAGIC_COOKIE = 0x2112A442;
const ALLOCATE_REQUEST = 0x0003;
const ALLOCATE_SUCCESS = 0x0103;
const ALLOCATE_ERROR = 0x0113;
const REFRESH_REQUEST = 0x0004;
const REFRESH_SUCCESS = 0x0104;
const ATTR = {
  USERNAME: 0x0006, MESSAGE_INTEGRITY: 0x0008, ERROR_CODE: 0x0009, LIFETIME: 0x000D, REALM: 0x0014, NONCE: 0x0015,
  REQUESTED_TRANSPORT: 0x0019,
};
const UDP = 17;

function attribute(type, value) {
  const padded = Buffer.alloc(4 + Math.ceil(value.length / 4) * 4);
  padded.writeUInt16BE(type, 0);
  padded.writeUInt16BE(value.length, 2);
  value.copy(padded, 4);
  return padded;
}

function header(type, bodyLength, transactionId) {
  const head = Buffer.alloc(20);
  head.writeUInt16BE(type, 0);
  head.writeUInt16BE(bodyLength, 2);
  head.writeUInt32BE(MAGIC_COOKIE, 4);
  transactionId.copy(head, 8);
  return head;
}

function signedRequest(type, attributes, { username, realm, nonce, password } = {}) {
  const transactionId = randomBytes(12);
  const all = [...attributes];
  if (username) {
    all.push(attribute(ATTR.USERNAME, Buffer.from(username)), attribute(ATTR.REALM, Buffer.from(realm)),
      attribute(ATTR.NONCE, Buffer.from(nonce)));
  }
  let body = Buffer.concat(all);
  if (username) {
    // The integrity covers the message with its length already counting the integrity attribute.
    const key = createHash('md5').update(`${username}:${realm}:${password}`).digest();
    const signed = Buffer.concat([header(type, body.length + 24, transactionId), body]);
    body = Buffer.concat([body, attribute(ATTR.MESSAGE_INTEGRITY, createHmac('sha1', key).update(signed).digest())]);
  }
  return Buffer.concat([header(type, body.length, transactionId), body]);
}

const allocateRequest = (auth) => signedRequest(ALLOCATE_REQUEST, [attribute(ATTR.REQUESTED_TRANSPORT, Buffer.from([UDP, 0, 0, 0]))], auth);

function refreshRequest(auth, seconds) {
  const lifetime = Buffer.alloc(4);
  lifetime.writeUInt32BE(seconds);
  return signedRequest(REFRESH_REQUEST, [attribute(ATTR.LIFETIME, lifetime)], auth);
}

function parse(message) {
  const type = message.readUInt16BE(0);
  const attributes = new Map();
  for (let at = 20; at + 4 <= message.length;) {
    const attrType = message.readUInt16BE(at);
    const length = message.readUInt16BE(at + 2);
    attributes.set(attrType, message.subarray(at + 4, at + 4 + length));
    at += 4 + Math.ceil(length / 4) * 4;
  }
  const error = attributes.get(ATTR.ERROR_CODE);
  return {
    type,
    errorCode: error ? error[2] * 100 + error[3] : 0,
    realm: attributes.get(ATTR.REALM)?.toString(),
    nonce: attributes.get(ATTR.NONCE)?.toString(),
  };
}

function exchange(socket, port, request, timeoutMs) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { socket.off('message', onMessage); reject(new Error('no TURN answer')); }, timeoutMs);
    function onMessage(message) {
      clearTimeout(timer);
      socket.off('message', onMessage);
      resolve(parse(message));
    }
    socket.on('message', onMessage);
    socket.send(request, port, '127.0.0.1');
  });
}

/**
 * Asks the relay at 127.0.0.1:port for an allocation and keeps it: resolves {allocated, errorCode,
 * refresh(), close()}, where refresh() resolves whether the relay renewed it for another 10 minutes.
 */
export async function holdAllocation(port, username, password, timeoutMs = 3000) {
  const socket = dgram.createSocket('udp4');
  try {
    const challenge = await exchange(socket, port, allocateRequest(), timeoutMs);
    if (challenge.type !== ALLOCATE_ERROR || challenge.errorCode !== 401 || !challenge.nonce) {
      throw new Error(`unexpected first answer: ${JSON.stringify(challenge)}`);
    }
    const auth = { username, password, realm: challenge.realm, nonce: challenge.nonce };
    const answer = await exchange(socket, port, allocateRequest(auth), timeoutMs);
    return {
      allocated: answer.type === ALLOCATE_SUCCESS,
      errorCode: answer.errorCode,
      refresh: async () => (await exchange(socket, port, refreshRequest(auth, 600), timeoutMs)).type === REFRESH_SUCCESS,
      close: () => socket.close(),
    };
  } catch (error) {
    socket.close();
    throw error;
  }
}

/** Asks the relay at 127.0.0.1:port for an allocation; resolves {allocated, errorCode}. */
export async function tryAllocate(port, username, password, timeoutMs = 3000) {
  const held = await holdAllocation(port, username, password, timeoutMs);
  held.close();
  return { allocated: held.allocated, errorCode: held.errorCode };
}
