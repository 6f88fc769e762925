import { test } from 'node:test';
import assert from 'node:assert/strict';
import { microphoneConstraints, openVoiceStream } from '../../voice-microphone.js';

test('the microphone follows the processing mode and device; a refusal has the permission text; release stops once', async () => {
  const cases = [
    [{ noiseSuppressionMode: 'off' }, { noiseSuppression: false, autoGainControl: false }],
    [{ noiseSuppressionMode: 'standard' }, { noiseSuppression: true, autoGainControl: true }],
    [{ noiseSuppressionMode: 'strong', inputDeviceId: 'mic-2' }, { noiseSuppression: true, autoGainControl: false, deviceId: { exact: 'mic-2' } }],
    [{ noiseSuppressionMode: 'bogus' }, { noiseSuppression: true, autoGainControl: true }],
  ];
  for (const [settings, expected] of cases) {
    const { audio, video } = microphoneConstraints(settings);
    assert.equal(video, false);
    assert.deepEqual({ noiseSuppression: audio.noiseSuppression, autoGainControl: audio.autoGainControl, ...(audio.deviceId ? { deviceId: audio.deviceId } : {}) }, expected, JSON.stringify(settings));
  }
  const refusing = { getUserMedia: async () => { throw Object.assign(new Error('Permission denied'), { name: 'NotAllowedError' }); } };
  await assert.rejects(openVoiceStream({}, { mediaDevices: refusing }), { message: 'Разреши Murmelo доступ к микрофону' });
  const broken = { getUserMedia: async () => { throw Object.assign(new Error('Could not start audio source'), { name: 'NotReadableError' }); } };
  await assert.rejects(openVoiceStream({}, { mediaDevices: broken }), { message: '' });
  let stops = 0;
  const stream = { getTracks: () => [{ stop: () => { stops += 1; } }, { stop: () => { stops += 1; } }] };
  const handle = await openVoiceStream({}, { mediaDevices: { getUserMedia: async () => stream } });
  assert.equal(handle.stream, stream);
  handle.release();
  handle.release();
  assert.equal(stops, 2);
});
