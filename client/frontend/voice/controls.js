// Mute, deafen and push-to-talk as the user sees them: the three buttons, their texts, classes and
// labels, and the one rule that decides whether the sent track is on. Muting never stops the capture:
// it disables the sent track, so the chain keeps running and switching back is instant.

import { requireBindings } from '../utils/bindings.js';

const NEEDS = Object.freeze({ state: 'object', ui: 'object', applyDeafen: 'function', setPttEnabled: 'function', refreshIcons: 'function' });

/** Whether the microphone is on: push-to-talk with the key held, or no push-to-talk and not muted. */
export function microphoneOn(state) {
  return state.ptt ? Boolean(state.pttPressed) : !state.muted;
}

function labelButton(button, label) {
  if (!button) return;
  button.setAttribute('aria-label', label);
  button.setAttribute('data-tooltip', label);
  button.title = label;
}

function setText(node, text) {
  if (node) node.textContent = text;
}

/**
 * Throws a TypeError naming every missing binding (see `NEEDS`).
 * @param {object} bindings
 * @param {object} bindings.state `muted`, `deafened`, `ptt`, `pttPressed`, `localStream`
 * @param {object} bindings.ui `muteBtn`, `muteText`, `deafenBtn`, `deafenText`, `pttBtn`, `pttText`
 * @param {(deafened: boolean) => void} bindings.applyDeafen silences or restores all playback
 * @param {(enabled: boolean) => void} bindings.setPttEnabled
 * @param {() => void} bindings.refreshIcons the layout's control icons
 */
export function createVoiceControls(bindings) {
  requireBindings('voice controls', bindings, NEEDS);
  const { state, ui, applyDeafen, setPttEnabled, refreshIcons } = bindings;

  function updateMicState() {
    const on = microphoneOn(state);
    for (const track of state.localStream?.getAudioTracks?.() ?? []) track.enabled = on;
    const button = ui.muteBtn;
    if (button) {
      button.classList.toggle('active', on);
      button.classList.toggle('media-off', !on && !button.disabled);
      let label;
      if (state.ptt) label = state.pttPressed ? 'Микрофон активен по Push-to-Talk' : 'Микрофон выключен до нажатия Push-to-Talk';
      else label = state.muted ? 'Включить микрофон' : 'Выключить микрофон';
      labelButton(button, label);
    }
    setText(ui.muteText, state.ptt ? 'Управляет PTT' : (state.muted ? 'Микрофон выкл.' : 'Микрофон'));
    refreshIcons();
  }

  function updateDeafenState() {
    applyDeafen(Boolean(state.deafened));
    const button = ui.deafenBtn;
    if (button) {
      button.classList.toggle('active', !state.deafened);
      button.classList.toggle('media-off', Boolean(state.deafened) && !button.disabled);
      labelButton(button, state.deafened ? 'Включить звук' : 'Выключить звук');
    }
    setText(ui.deafenText, state.deafened ? 'Звук выкл.' : 'Звук');
    refreshIcons();
  }

  function updatePttState() {
    const button = ui.pttBtn;
    if (button) {
      button.classList.toggle('active', Boolean(state.ptt));
      button.classList.toggle('media-off', !state.ptt && !button.disabled);
      labelButton(button, state.ptt ? 'Выключить Push-to-Talk' : 'Включить Push-to-Talk');
    }
    setText(ui.pttText, state.ptt ? 'PTT вкл.' : 'PTT');
    updateMicState();
  }

  ui.muteBtn?.addEventListener('click', () => {
    // In push-to-talk mode the key alone decides.
    if (state.ptt) return;
    state.muted = !state.muted;
    updateMicState();
  });
  ui.deafenBtn?.addEventListener('click', () => {
    state.deafened = !state.deafened;
    updateDeafenState();
  });
  ui.pttBtn?.addEventListener('click', () => setPttEnabled(!state.ptt));

  return { updateMicState, updateDeafenState, updatePttState };
}
