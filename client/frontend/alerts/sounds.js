// The short alert sounds: played from the desktop host's built-in sets when the host is there, and
// synthesised on one shared audio context otherwise (or when the host call fails).

// Frequency Hz, start offset s, duration s, level multiplier.
const TONES = Object.freeze({
  soft: {
    join: [[392, 0, 0.28, 0.68], [493.88, 0.09, 0.34, 0.62], [587.33, 0.17, 0.36, 0.45]],
    leave: [[587.33, 0, 0.27, 0.58], [493.88, 0.08, 0.33, 0.61], [392, 0.16, 0.38, 0.64]],
    message: [[523.25, 0, 0.18, 0.62], [659.25, 0.075, 0.22, 0.5]],
    'session-lost': [[293.66, 0, 0.34, 0.66], [246.94, 0.3, 0.45, 0.7]],
  },
  minimal: {
    join: [[440, 0, 0.16, 0.72], [554.37, 0.09, 0.18, 0.58]],
    leave: [[554.37, 0, 0.16, 0.68], [440, 0.09, 0.19, 0.58]],
    message: [[659.25, 0, 0.13, 0.64], [783.99, 0.08, 0.15, 0.48]],
    'session-lost': [[329.63, 0, 0.22, 0.68], [261.63, 0.19, 0.27, 0.72]],
  },
  crystal: {
    join: [[523.25, 0, 0.3, 0.7], [659.25, 0.11, 0.36, 0.58]],
    leave: [[659.25, 0, 0.3, 0.66], [523.25, 0.11, 0.36, 0.58]],
    message: [[783.99, 0, 0.2, 0.55], [987.77, 0.07, 0.24, 0.43]],
    'session-lost': [[392, 0, 0.3, 0.62], [311.13, 0.28, 0.42, 0.66]],
  },
});

const LEVEL_SCALE = 0.055;
const FLOOR = 0.0001;
const ATTACK_S = 0.012;
const STOP_AFTER_S = 0.025;

function clampVolume(volume) {
  const n = Number(volume);
  return Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0;
}

/**
 * The tones a sound is made of, each with its waveform and level. Unknown sets play "soft";
 * kinds other than join, leave and message play the session-lost tones.
 */
export function soundTones(soundSet, kind, volume) {
  const set = TONES[soundSet] || TONES.soft;
  const known = kind === 'join' || kind === 'leave' || kind === 'message';
  const tones = known ? set[kind] : set['session-lost'];
  const level = clampVolume(volume) * LEVEL_SCALE;
  return tones.map(([frequency, offset, duration, multiplier]) => ({
    frequency, offset, duration, level: level * multiplier, wave: known ? 'sine' : 'triangle',
  }));
}

const SWITCH_OF_KIND = Object.freeze({
  join: 'notificationJoinEnabled',
  leave: 'notificationLeaveEnabled',
  'session-lost': 'notificationLostEnabled',
});

/**
 * Whether a sound plays. Unforced: only join, leave and session-lost, each behind its switch, and
 * nothing but session-lost while deafened. Never at volume 0.
 */
export function soundAllowed(kind, force, settings) {
  if (!force) {
    const key = SWITCH_OF_KIND[kind];
    if (!key || settings?.[key] === false) return false;
    if (settings?.deafened && kind !== 'session-lost') return false;
  }
  return clampVolume(settings?.notificationVolume) > 0;
}

/**
 * @param {object} bindings
 * @param {object} bindings.state the settings and `deafened` are read from it
 * @param {() => boolean} bindings.hasHost
 * @param {(command: string, args: object) => Promise<unknown>} bindings.invokeHost
 * @param {() => (typeof AudioContext | undefined)} [bindings.audioContextClass]
 * @param {Pick<Console, 'warn'>} [bindings.logger]
 */
export function createSoundPlayer(bindings) {
  const missing = ['state', 'hasHost', 'invokeHost'].filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo sounds needs ${missing.join(', ')}`);
  const { state } = bindings;
  const logger = bindings.logger || console;
  const contextClass = bindings.audioContextClass
    || (() => globalThis.AudioContext || globalThis.webkitAudioContext);
  let context = null;

  function audioContext() {
    if (!context) {
      const Ctor = contextClass();
      if (!Ctor) return null;
      context = new Ctor();
    }
    if (context.state === 'suspended') context.resume().catch(() => {});
    return context;
  }

  function scheduleTone(ctx, tone) {
    const start = ctx.currentTime + tone.offset;
    const end = start + tone.duration;
    const oscillator = ctx.createOscillator();
    const gain = ctx.createGain();
    oscillator.type = tone.wave;
    oscillator.frequency.setValueAtTime(tone.frequency, start);
    gain.gain.setValueAtTime(FLOOR, start);
    gain.gain.exponentialRampToValueAtTime(Math.max(tone.level, 0.0002), start + ATTACK_S);
    gain.gain.exponentialRampToValueAtTime(FLOOR, end);
    oscillator.connect(gain);
    gain.connect(ctx.destination);
    oscillator.start(start);
    oscillator.stop(end + STOP_AFTER_S);
  }

  /** Plays the sound in the page; failures stay silent. */
  function synthesise(kind) {
    try {
      const ctx = audioContext();
      if (!ctx) return;
      for (const tone of soundTones(state.notificationSoundSet, kind, state.notificationVolume)) scheduleTone(ctx, tone);
    } catch (error) {
      logger.warn('Murmelo sound synthesis failed:', error);
    }
  }

  /** Plays a sound kind subject to the settings; `force` skips the kind's switch and deafen. */
  async function playNotificationSound(kind, force = false) {
    if (!soundAllowed(kind, force === true, state)) return false;
    if (bindings.hasHost()) {
      try {
        await bindings.invokeHost('play_notification_sound', {
          kind: String(kind), soundSet: state.notificationSoundSet, volume: clampVolume(state.notificationVolume),
        });
        return true;
      } catch (error) {
        logger.warn('Murmelo host sound failed, playing it in the page:', error?.message || error);
      }
    }
    synthesise(kind);
    return true;
  }

  /** The first pointer or key press creates and resumes the context, so later sounds may play. */
  function unlockOnFirstGesture(win) {
    const unlock = () => {
      win.removeEventListener('pointerdown', unlock, true);
      win.removeEventListener('keydown', unlock, true);
      try {
        audioContext();
      } catch (error) {
        logger.warn('Murmelo audio context could not start:', error);
      }
    };
    win.addEventListener('pointerdown', unlock, true);
    win.addEventListener('keydown', unlock, true);
  }

  return { playNotificationSound, unlockOnFirstGesture, synthesise };
}
