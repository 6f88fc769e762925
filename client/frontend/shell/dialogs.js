// Dialog behaviour: labelled modal panels, focus on open and back on close, Tab kept inside, the
// backdrop click and Escape closing the topmost one.

import { layout, doc, win, byId, isShown } from './context.js';
import { GLOBAL_CONTEXT_DIALOGS, syncDrawers } from './drawers.js';

const DIALOG_FOCUS_DELAY_MS = 30;
// Dialogs that stay open on a backdrop click (unsaved input would be lost).
const BACKDROP_KEEPS_OPEN = new Set(['mrAvatarCropModal', 'profileModal', 'roomModal', 'roomPasswordModal']);
// Escape closes the first open one of these, in this order. The picture viewer opens over any
// dialog (a profile's avatar, say), so it goes first.
export const ESCAPE_DIALOG_ORDER = Object.freeze([
  'imageViewer', 'userProfileModal', 'notificationRuleModal', 'adminTempPasswordModal', 'addFriendModal',
  'createGuildModal', 'createChannelModal', 'voiceChannelPasswordModal', 'inviteGuildModal',
  'updateModal', 'settingsModal',
]);
const FOCUSABLE_FIRST = 'input:not([type="hidden"]):not([disabled]), button:not([disabled]), select:not([disabled]), textarea:not([disabled])';
const FOCUSABLE_CYCLE = 'button:not([disabled]), input:not([type="hidden"]):not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex="0"]';

function firstField(panel) {
  return Array.from(panel.querySelectorAll(FOCUSABLE_FIRST)).find((el) => isDisplayed(el)) || null;
}

function isDisplayed(el) {
  if (!el || el.hidden || el.closest('[hidden]')) return false;
  const view = el.ownerDocument.defaultView;
  const style = view?.getComputedStyle?.(el);
  return !style || (style.display !== 'none' && style.visibility !== 'hidden');
}

function onDialogShown(backdrop, panel) {
  const d = doc();
  layout.dialogFocus.set(backdrop, d.activeElement);
  setTimeout(() => {
    if (backdrop.hidden) return;
    if (panel.contains(d.activeElement)) return;
    (firstField(panel) || panel).focus?.();
  }, DIALOG_FOCUS_DELAY_MS);
}

function onDialogHidden(backdrop) {
  const previous = layout.dialogFocus.get(backdrop);
  layout.dialogFocus.delete(backdrop);
  // Only a dialog that still holds the focus hands it back; an action may already have moved it on.
  const active = doc().activeElement;
  const holdsFocus = !active || active === doc().body || backdrop.contains(active);
  if (holdsFocus && previous && previous.isConnected && isDisplayed(previous)) previous.focus?.();
}

function trapTab(event, panel) {
  if (event.key !== 'Tab') return;
  const items = Array.from(panel.querySelectorAll(FOCUSABLE_CYCLE)).filter(isDisplayed);
  if (!items.length) {
    event.preventDefault();
    panel.focus?.();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = doc().activeElement;
  if (event.shiftKey && (active === first || !panel.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !panel.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}

function closeDialogById(id) {
  const closer = layout.bindings?.closers?.[id];
  if (typeof closer === 'function') closer();
  else {
    const el = byId(id);
    if (el) el.hidden = true;
  }
}

export function installDialogBehaviour(root = doc()) {
  for (const backdrop of root.querySelectorAll('.modal-backdrop')) {
    const panel = backdrop.querySelector('.modal');
    if (!panel || backdrop.dataset.mrDialog === 'ready') continue;
    backdrop.dataset.mrDialog = 'ready';
    panel.setAttribute('role', 'dialog');
    panel.setAttribute('aria-modal', 'true');
    if (!panel.hasAttribute('tabindex')) panel.setAttribute('tabindex', '-1');
    const heading = panel.querySelector('h2');
    if (heading) {
      if (!heading.id) heading.id = `${backdrop.id || 'dialog'}Heading`;
      panel.setAttribute('aria-labelledby', heading.id);
    }
    panel.addEventListener('keydown', (event) => trapTab(event, panel));
    if (backdrop.id && !BACKDROP_KEEPS_OPEN.has(backdrop.id)) {
      backdrop.addEventListener('click', (event) => {
        if (event.target === backdrop) closeDialogById(backdrop.id);
      });
    }
    const view = root.defaultView || win();
    const Observer = view?.MutationObserver || globalThis.MutationObserver;
    if (Observer) {
      new Observer(() => {
        const open = !backdrop.hidden;
        if (open === (backdrop.dataset.mrOpen === 'true')) return;
        backdrop.dataset.mrOpen = String(open);
        if (open) onDialogShown(backdrop, panel);
        else onDialogHidden(backdrop);
        if (GLOBAL_CONTEXT_DIALOGS.includes(backdrop.id)) syncDrawers();
      }).observe(backdrop, { attributes: true, attributeFilter: ['hidden'] });
    }
    if (!backdrop.hidden) {
      backdrop.dataset.mrOpen = 'true';
      onDialogShown(backdrop, panel);
    }
  }
}

// Escape closes the topmost dialog of the fixed order; true when one was closed.
export function closeTopmostDialog() {
  const state = layout.bindings?.state || {};
  for (const id of ESCAPE_DIALOG_ORDER) {
    const el = byId(id);
    if (!isShown(el)) continue;
    if (id === 'updateModal' && state.updateInstalling) continue;
    if (id === 'settingsModal' && state.pttCapture) continue;
    closeDialogById(id);
    return true;
  }
  return false;
}
