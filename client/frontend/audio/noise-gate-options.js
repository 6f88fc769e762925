// Processor options of the noise gate for a mode's gate settings. A mode that names no confirmation,
// look-ahead or click test runs without them, with the gate's ordinary attack and release.

const FILLED_IN = Object.freeze({
  openConfirmMs: 0, lookaheadMs: 0, attackMs: 6, releaseMs: 45, transientCrest: 0, transientRise: 0,
});

/** @param {{openDb: number, closeDb: number, holdMs: number, closedGain: number}} gate a mode's `gate` record */
export function noiseGateProcessorOptions(gate) {
  const options = {
    openDb: gate.openDb, closeDb: gate.closeDb, holdMs: gate.holdMs, closedGain: gate.closedGain,
  };
  for (const [name, fallback] of Object.entries(FILLED_IN)) options[name] = gate[name] ?? fallback;
  return options;
}
