// The timer-driven gate used where the web engine offers no audio worklet: an analyser measures the
// level every 20 ms and a gain node follows the decision. Coarser than the worklet (no look-ahead, no
// click test), but it keeps the same thresholds, hold and confirmation.

export const COMPAT_GATE_TICK_MS = 20;
export const COMPAT_GATE_ANALYSER = Object.freeze({ fftSize: 1024, smoothingTimeConstant: 0.15 });
const OPENING_TIME_CONSTANT = 0.008;
const CLOSING_TIME_CONSTANT = 0.045;

/** Level in dB of full scale of an analyser's unsigned time-domain bytes (128 is zero). */
export function analyserLevelDb(bytes) {
  let sum = 0;
  for (const byte of bytes) {
    const sample = (byte - 128) / 128;
    sum += sample * sample;
  }
  const rms = Math.sqrt(sum / Math.max(1, bytes.length));
  return 20 * Math.log10(Math.max(rms, 1e-7));
}

/** The gate's decision state for one mode's `gate` settings. */
export function createCompatibilityGate(gate) {
  const confirmMs = gate.openConfirmMs ?? 0;
  const state = { open: false, candidateSince: null, lastVoiceAt: 0 };

  /** Takes one measured level at time `nowMs`; returns whether the gate is open afterwards. */
  function step(levelDb, nowMs) {
    if (!state.open) {
      if (levelDb >= gate.openDb) {
        if (state.candidateSince === null) state.candidateSince = nowMs;
        if (nowMs - state.candidateSince >= confirmMs) {
          state.open = true;
          state.lastVoiceAt = nowMs;
          state.candidateSince = null;
        }
      } else if (levelDb < gate.closeDb) {
        state.candidateSince = null;
      }
    } else if (levelDb >= gate.closeDb) {
      state.lastVoiceAt = nowMs;
    } else if (nowMs - state.lastVoiceAt >= gate.holdMs) {
      state.open = false;
      state.candidateSince = null;
    }
    return state.open;
  }

  return { step, isOpen: () => state.open };
}

/**
 * Runs the gate on a timer: reads `analyser`, moves `gainNode.gain` towards 1 or the closed gain.
 * Returns the interval id, to be cleared when the chain is released.
 * @param {object} parts
 * @param {BaseAudioContext} parts.context
 * @param {AnalyserNode} parts.analyser
 * @param {GainNode} parts.gainNode
 * @param {{openDb: number, closeDb: number, holdMs: number, closedGain: number, openConfirmMs?: number}} parts.gate
 * @param {{setInterval: Function, now: () => number}} [parts.clock]
 */
export function startCompatibilityGate({ context, analyser, gainNode, gate, clock = defaultClock() }) {
  const decision = createCompatibilityGate(gate);
  const bytes = new Uint8Array(analyser.fftSize);
  return clock.setInterval(() => {
    try {
      analyser.getByteTimeDomainData(bytes);
      const open = decision.step(analyserLevelDb(bytes), clock.now());
      gainNode.gain.setTargetAtTime(open ? 1 : gate.closedGain, context.currentTime,
        open ? OPENING_TIME_CONSTANT : CLOSING_TIME_CONSTANT);
    } catch {
      // A tick that cannot read or schedule is skipped; the next one tries again.
    }
  }, COMPAT_GATE_TICK_MS);
}

function defaultClock() {
  return { setInterval: (fn, ms) => globalThis.setInterval(fn, ms), now: () => globalThis.performance.now() };
}
