// Generated 16-bit mono PCM WAV files for the fake microphone (`--use-file-for-fake-audio-capture`).
import { writeFileSync } from 'node:fs';

export const WAV_RATE = 48000;

/** A WAV file of `samples` (floats in -1..1) at 48 kHz. */
export function encodeWav(samples, rate = WAV_RATE) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((value, i) => data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, value)) * 32767), i * 2));
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

/**
 * A voiced, speech-like sound: a 180 Hz fundamental with slowly falling harmonics up to about 4 kHz, its loudness moving at a
 * syllable rate, at `amplitude` peak. `talkSeconds` of it, then `silenceSeconds` of silence.
 */
export function speechPattern({ talkSeconds, silenceSeconds = 0, amplitude = 0.4, rate = WAV_RATE }) {
  const total = Math.round((talkSeconds + silenceSeconds) * rate);
  const talk = Math.round(talkSeconds * rate);
  const samples = new Float32Array(total);
  for (let i = 0; i < talk; i += 1) {
    const t = i / rate;
    let voiced = 0;
    for (let h = 1; h <= 22; h += 1) voiced += Math.sin(2 * Math.PI * 180 * h * t + h * h) / Math.sqrt(h);
    const syllable = 0.7 + 0.3 * Math.sin(2 * Math.PI * 4 * t);
    samples[i] = amplitude * syllable * voiced / 6;
  }
  return samples;
}

export function writeWav(file, samples) {
  writeFileSync(file, encodeWav(samples));
  return file;
}
