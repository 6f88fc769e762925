import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openVoiceStream } from '../../audio/voice-microphone.js';
import { createMicrophoneRegistry } from '../../audio/microphone-registry.js';

function captureDevice() {
  const device = { requests: [], tracks: [] };
  device.getUserMedia = async (constraints) => {
    device.requests.push(constraints);
    const track = { stopped: 0, contentHint: '', stop() { this.stopped += 1; } };
    device.tracks.push(track);
    return { getTracks: () => [track], getAudioTracks: () => [track] };
  };
  return device;
}

test('capture failures carry a text fit to show, and a failing stage leaves no device open', async () => {
  const cases = [
    ['refused permission', { name: 'NotAllowedError' }, 'standard', 'Разреши Murmelo доступ к микрофону'],
    ['blocked by policy', { name: 'SecurityError' }, 'standard', 'Разреши Murmelo доступ к микрофону'],
    ['busy device', Object.assign(new Error('Could not start audio source'), { name: 'NotReadableError' }), 'standard', ''],
    ['gate stage without Web Audio', null, 'strong', 'Web Audio API недоступен'],
  ];
  for (const [name, captureError, mode, text] of cases) {
    const device = captureDevice();
    if (captureError) device.getUserMedia = async () => { throw captureError; };
    await assert.rejects(
      openVoiceStream({ noiseSuppressionMode: mode }, { mediaDevices: device, registry: createMicrophoneRegistry(), gateEnv: { AudioContext: undefined } }),
      (error) => error.message === text, name,
    );
    for (const track of device.tracks) assert.equal(track.stopped, 1, `${name}: capture left open`);
  }
});

test('the chosen device is asked for exactly, and one release stops the capture once', async () => {
  const device = captureDevice();
  const registry = createMicrophoneRegistry();
  const handle = await openVoiceStream({ noiseSuppressionMode: 'off', inputDeviceId: 'mic-2' }, { mediaDevices: device, registry });
  assert.deepEqual(device.requests[0].audio.deviceId, { exact: 'mic-2' });
  assert.equal(device.requests[0].audio.noiseSuppression, false);
  assert.equal(handle.stream.getAudioTracks()[0].contentHint, 'speech');
  assert.ok(registry.has(handle.stream));
  handle.release();
  handle.release();
  assert.equal(device.tracks[0].stopped, 1);
  assert.equal(registry.has(handle.stream), false);
});
