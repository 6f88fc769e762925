// Preferences and the sign-in token in the web view's local storage. The settings record is written
// whole on every save and validated field by field on load, so a damaged or older record can never
// put an unexpected value into the state.

import { state, ui } from './shared.js';
import { AI_NOISE_MODES, NOISE_SUPPRESSION_MODES, SCREEN_QUALITY_PRESETS } from './preference-values.js';
import { operations } from './operations.js';
import { STORED_RULE_MODES } from './rule-modes.js';

/** Every local-storage key the page uses. */
export const STORAGE_KEYS = Object.freeze({
  settings: 'murmeloSettings',
  sessionToken: 'murmeloSessionToken',
  accountCache: 'murmeloAccountCache',
  legacyProfile: 'murmeloProfile',
  pendingActivityPrefix: 'murmeloPendingActivity:',
  musicVolume: 'murmeloMusicVolume',
  voiceVolumes: 'murmeloVoiceVolumes',
  appearance: 'murmeloAppearance',
});

const RULE_MODES = STORED_RULE_MODES;

const DEFAULT_VOLUME = 0.65;
const DEFAULT_SCREEN_QUALITY = '1080p30';
const SOUND_SETS = Object.freeze(['soft', 'minimal', 'crystal']);
const LEGACY_NAME_MAX = 32;

export function storage() {
  return globalThis.localStorage ?? null;
}

/** The parsed JSON under `key`, or null when missing or unreadable. */
export function readStoredJson(key) {
  try {
    const raw = storage()?.getItem(key);
    return raw == null ? null : JSON.parse(raw);
  } catch {
    return null;
  }
}

export function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function clampUnit(value, fallback) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(1, Math.max(0, value));
}

function trimmedText(value) {
  return typeof value === 'string' ? value.trim() : '';
}

function storedText(value) {
  return typeof value === 'string' ? value : '';
}

function entriesOf(mapLike) {
  if (mapLike instanceof Map) return Object.fromEntries(mapLike);
  return isPlainObject(mapLike) ? { ...mapLike } : {};
}

// Keeps the container kind the state started with (a Map or a plain object).
function sameKindAs(current, entries) {
  return current instanceof Map ? new Map(Object.entries(entries)) : entries;
}

/**
 * One alert rule made safe: none for a non-object; an unknown mode becomes "inherit" where allowed,
 * else "all"; the two switches are on unless stored as false.
 */
export function sanitizeNotificationRule(rule, inheritAllowed = false) {
  if (!isPlainObject(rule)) return null;
  const allowed = inheritAllowed ? [...RULE_MODES, 'inherit'] : RULE_MODES;
  const mode = allowed.includes(rule.mode) ? rule.mode : (inheritAllowed ? 'inherit' : 'all');
  return { mode, desktop: rule.desktop !== false, sound: rule.sound !== false };
}

function loadNotificationRules(stored) {
  if (!isPlainObject(stored)) return {};
  const rules = {};
  for (const [key, value] of Object.entries(stored)) {
    const rule = sanitizeNotificationRule(value, key.includes(':channel:'));
    if (rule) rules[key] = rule;
  }
  return rules;
}

function loadStreamVolumes(stored) {
  if (!isPlainObject(stored)) return {};
  const volumes = {};
  for (const [key, value] of Object.entries(stored)) {
    if (typeof value === 'number' && Number.isFinite(value)) volumes[key] = Math.min(1, Math.max(0, value));
  }
  return volumes;
}

const isUnit = (value) => typeof value === 'number' && value >= 0 && value <= 1;
const isBoolean = (value) => typeof value === 'boolean';
const isShortText = (value) => typeof value === 'string' && value.length > 0 && value.length <= 64;

// The stored preferences that features change while the page runs. This module is their only
// writer: a feature asks through `setSetting`, and a value the record could not hold is refused.
const SETTERS = Object.freeze({
  pttKey: [isShortText, (value) => { state.pttKey = value; }],
  noiseSuppressionMode: [(value) => Object.hasOwn(NOISE_SUPPRESSION_MODES, value), (value) => { state.noiseSuppressionMode = value; }],
  micMonitorVolume: [isUnit, (value) => { state.micMonitorVolume = value; }],
  notificationSoundSet: [(value) => SOUND_SETS.includes(value), (value) => { state.notificationSoundSet = value; }],
  notificationVolume: [isUnit, (value) => { state.notificationVolume = value; }],
  notificationRules: [(value) => value instanceof Map, (value) => { state.notificationRules = value; }],
  notificationJoinEnabled: [isBoolean, (value) => { state.notificationJoinEnabled = value; }],
  notificationLeaveEnabled: [isBoolean, (value) => { state.notificationLeaveEnabled = value; }],
  notificationLostEnabled: [isBoolean, (value) => { state.notificationLostEnabled = value; }],
  autoCheckUpdates: [isBoolean, (value) => { state.autoCheckUpdates = value; }],
});

/** Changes one stored preference in the state (saving stays the caller's: `saveSettings`). */
export function setSetting(name, value) {
  if (!Object.hasOwn(SETTERS, name)) throw new TypeError(`Murmelo setting "${name}" is not a stored preference`);
  const [valid, write] = SETTERS[name];
  if (!valid(value)) throw new RangeError(`Murmelo setting "${name}" cannot hold ${JSON.stringify(value)}`);
  write(value);
}

function loadNoiseMode(record) {
  if (Object.hasOwn(NOISE_SUPPRESSION_MODES, record.noiseSuppressionMode)) return record.noiseSuppressionMode;
  return record.noiseSuppression === false ? 'off' : 'standard';
}

/** The settings record built from the current state. */
export function settingsRecord() {
  // A selector whose device list is not filled yet still holds the saved choice, not the user's.
  const input = selectedDevice(ui.inputDevice);
  const output = selectedDevice(ui.outputDevice);
  return {
    uiMode: state.uiMode,
    inputDevice: input.id,
    inputDeviceLabel: input.label,
    outputDevice: output.id,
    outputDeviceLabel: output.label,
    room: state.room,
    pttKey: state.pttKey,
    noiseSuppressionMode: state.noiseSuppressionMode,
    aiNoiseMode: state.aiNoiseMode,
    micMonitorVolume: state.micMonitorVolume,
    screenQuality: state.screenQuality,
    screenPriority: state.screenPriority,
    screenDebugEnabled: state.screenDebugEnabled,
    notificationSoundSet: state.notificationSoundSet,
    notificationVolume: state.notificationVolume,
    notificationJoinEnabled: state.notificationJoinEnabled,
    notificationLeaveEnabled: state.notificationLeaveEnabled,
    notificationLostEnabled: state.notificationLostEnabled,
    notificationRules: entriesOf(state.notificationRules),
    streamVolumes: entriesOf(state.streamVolumes),
    autoCheckUpdates: state.autoCheckUpdates,
  };
}

/** Replaces the stored settings record with one built from the current state. */
export function saveSettings() {
  const store = storage();
  if (!store) return;
  try {
    store.setItem(STORAGE_KEYS.settings, JSON.stringify(settingsRecord()));
  } catch (error) {
    console.warn('Murmelo settings were not saved:', error);
  }
}

/** Puts a stored device choice on its select, where it waits for the device list. */
/**
 * The device choice a select holds, `{ id, label }`: the saved one (`restoreDeviceChoice`) while its
 * list is not filled yet.
 * @param {HTMLSelectElement} [select]
 */
export function selectedDevice(select) {
  if (!select) return { id: '', label: '' };
  if (select.options.length === 0) return { id: select.dataset.saved || '', label: select.dataset.savedLabel || '' };
  return { id: select.value || '', label: select.selectedOptions[0]?.dataset.label || '' };
}

export function restoreDeviceChoice(select, id, label) {
  if (!select) return;
  select.dataset.saved = storedText(id);
  select.dataset.savedLabel = storedText(label);
}

function reflectLoadedSettings() {
  if (ui.autoCheckUpdates) ui.autoCheckUpdates.checked = state.autoCheckUpdates;
  if (ui.noiseSuppressionMode) ui.noiseSuppressionMode.value = state.noiseSuppressionMode;
  if (ui.aiNoiseMode) ui.aiNoiseMode.value = state.aiNoiseMode;
  const monitorPercent = Math.round(state.micMonitorVolume * 100);
  if (ui.micMonitorVolume) ui.micMonitorVolume.value = String(monitorPercent);
  if (ui.micMonitorVolumeValue) ui.micMonitorVolumeValue.textContent = `${monitorPercent}%`;
  if (ui.screenQuality) ui.screenQuality.value = state.screenQuality;
  if (ui.screenPriority) ui.screenPriority.value = state.screenPriority;
  if (ui.screenDebugEnabled) ui.screenDebugEnabled.checked = state.screenDebugEnabled;
  operations.renderNotificationSettings();
}

/**
 * Reads the stored record into the state, validating every field. Loading stops silently at the
 * first failure; whatever was not loaded keeps its initial value.
 */
export function loadSettings({ pttKeyFromStored } = {}) {
  // The key names belong to push-to-talk; the store only keeps the text.
  if (typeof pttKeyFromStored !== 'function') throw new TypeError('loadSettings needs pttKeyFromStored');
  try {
    const raw = storage()?.getItem(STORAGE_KEYS.settings);
    const parsed = raw == null ? {} : JSON.parse(raw);
    const record = isPlainObject(parsed) ? parsed : {};

    operations.applyUiMode('friends', false);
    operations.setContentView(state.contentView, false);

    restoreDeviceChoice(ui.inputDevice, record.inputDevice, record.inputDeviceLabel);
    restoreDeviceChoice(ui.outputDevice, record.outputDevice, record.outputDeviceLabel);

    state.pttKey = pttKeyFromStored(record.pttKey);
    state.noiseSuppressionMode = loadNoiseMode(record);
    state.aiNoiseMode = Object.hasOwn(AI_NOISE_MODES, record.aiNoiseMode) ? record.aiNoiseMode : 'off';
    state.micMonitorVolume = clampUnit(record.micMonitorVolume, DEFAULT_VOLUME);
    state.screenQuality = Object.hasOwn(SCREEN_QUALITY_PRESETS, record.screenQuality) ? record.screenQuality : DEFAULT_SCREEN_QUALITY;
    state.screenPriority = record.screenPriority === 'smoothness' ? 'smoothness' : 'sharpness';
    state.screenDebugEnabled = record.screenDebugEnabled === true;
    state.notificationSoundSet = SOUND_SETS.includes(record.notificationSoundSet) ? record.notificationSoundSet : 'soft';
    state.notificationVolume = clampUnit(record.notificationVolume, DEFAULT_VOLUME);
    state.notificationJoinEnabled = record.notificationJoinEnabled !== false;
    state.notificationLeaveEnabled = record.notificationLeaveEnabled !== false;
    state.notificationLostEnabled = record.notificationLostEnabled !== false;
    state.notificationRules = new Map(Object.entries(loadNotificationRules(record.notificationRules)));
    state.streamVolumes = sameKindAs(state.streamVolumes, loadStreamVolumes(record.streamVolumes));
    state.autoCheckUpdates = record.autoCheckUpdates !== false;

    reflectLoadedSettings();
  } catch {
    // A damaged record leaves the remaining settings at their initial values; the next save repairs it.
  }
}

/** Sets the session token and persists it; an empty token removes the stored one. */
export function saveSessionToken(token) {
  const text = typeof token === 'string' ? token : '';
  state.sessionToken = text;
  const store = storage();
  if (!store) return;
  if (text) store.setItem(STORAGE_KEYS.sessionToken, text);
  else store.removeItem(STORAGE_KEYS.sessionToken);
}

/** The stored session token, or an empty text. */
export function loadSessionToken() {
  try {
    const token = storage()?.getItem(STORAGE_KEYS.sessionToken);
    return typeof token === 'string' ? token : '';
  } catch {
    return '';
  }
}

/** The nickname of the older account-less version, for pre-filling the registration form. */
export function loadLegacyNickname() {
  const profile = readStoredJson(STORAGE_KEYS.legacyProfile);
  if (!isPlainObject(profile)) return '';
  return trimmedText(profile.name).slice(0, LEGACY_NAME_MAX);
}

export function removeStoredKey(key) {
  try {
    storage()?.removeItem(key);
  } catch (error) {
    console.warn('Murmelo storage entry was not removed:', error);
  }
}
