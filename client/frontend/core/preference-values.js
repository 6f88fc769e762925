// The values a stored preference may take, with what the page shows for each: checked by the settings
// store on load and used by the features that act on them.

// Microphone processing modes; `gate` holds the noise-gate parameters of the mode.
export const NOISE_SUPPRESSION_MODES = Object.freeze({
  off: Object.freeze({ label: 'Шумоподавление выключено', browser: false, autoGain: false, gate: null }),
  standard: Object.freeze({ label: 'Стандартное WebRTC-шумоподавление', browser: true, autoGain: true, gate: null }),
  strong: Object.freeze({
    label: 'Сильное: WebRTC + шумовой порог', browser: true, autoGain: false,
    gate: Object.freeze({ openDb: -48, closeDb: -54, holdMs: 180, closedGain: 0.025, highpass: 105, lowpass: 7600 }),
  }),
  extreme: Object.freeze({
    label: 'Максимальное: клавиатура + жёсткий фильтр', browser: true, autoGain: false,
    gate: Object.freeze({
      openDb: -45, closeDb: -52, holdMs: 260, closedGain: 0.0015, highpass: 120, lowpass: 5200,
      openConfirmMs: 48, lookaheadMs: 56, attackMs: 2.5, releaseMs: 55, transientCrest: 5.4, transientRise: 2.4,
    }),
  }),
});

// Neural noise filters.
export const AI_NOISE_MODES = Object.freeze({
  off: Object.freeze({ label: 'AI-фильтр выключен', option: 'Выкл.' }),
  rnnoise: Object.freeze({ label: 'RNNoise', option: 'RNNoise · лёгкий' }),
  deepfilter: Object.freeze({ label: 'DeepFilterNet3', option: 'DeepFilterNet3 · максимальное качество' }),
});

// Screen share presets; unknown keys fall back to 1080p30.
export const SCREEN_QUALITY_PRESETS = Object.freeze({
  '720p30': Object.freeze({ label: '720p · 30 FPS', width: 1280, height: 720, fps: 30, bitrate: 4500000, option: '720p · 30 FPS · до 4.5 Мбит/с' }),
  '1080p30': Object.freeze({ label: '1080p · 30 FPS', width: 1920, height: 1080, fps: 30, bitrate: 9000000, option: '1080p · 30 FPS · до 9 Мбит/с' }),
  '1080p60': Object.freeze({ label: '1080p · 60 FPS', width: 1920, height: 1080, fps: 60, bitrate: 16000000, option: '1080p · 60 FPS · до 16 Мбит/с' }),
  '1440p30': Object.freeze({ label: '1440p (2K) · 30 FPS', width: 2560, height: 1440, fps: 30, bitrate: 18000000, option: '1440p (2K) · 30 FPS · до 18 Мбит/с' }),
  '1440p60': Object.freeze({ label: '1440p (2K) · 60 FPS', width: 2560, height: 1440, fps: 60, bitrate: 28000000, option: '1440p (2K) · 60 FPS · до 28 Мбит/с' }),
});
