// Social graph: the snapshot reload, and the parts drawn from it (the friends page, the people
// panel, the add-friend dialog). The main module hands in its bindings at start.

import {
  emptySocial,
  normalizeSocialSnapshot,
  activityTextFor,
  normalizeActivityType,
  matchesPeopleSearch,
  findFriendOrPartner,
  socialPushToastText,
} from '../core/social-model.js';
import { createFriendListClickHandler, renderFriendsPage } from './friends-page.js';
import { renderRightPeople, wirePeoplePanel } from './people-panel.js';
import { createAddFriendDialog, wireAddFriendDialog } from './add-friend.js';

export { emptySocial, activityTextFor, normalizeActivityType, socialPushToastText };

// What initSocial needs; it throws naming the ones missing.
const SOCIAL_BINDINGS = Object.freeze([
  'state', 'ui', 'apiRequest', 'toast', 'applyAccount', 'handleExpiredSession', 'send', 'closeConversation', 'openDm',
  'openProfile', 'renderCommunity', 'renderNotificationRuleButtons', 'decorateMembers', 'passSocialPush', 'renderLayout',
  'selectGuild',
]);

function channelsOf(guild) {
  return Array.isArray(guild.channels) ? guild.channels : [];
}

function adoptFriendCode({ state, bindings }, reply) {
  const code = typeof reply?.friendCode === 'string' ? reply.friendCode.trim() : '';
  if (code && code !== state.account?.friendCode) bindings.applyAccount({ ...state.account, friendCode: code });
}

// The active guild stays if it is still there, else the first one is taken.
function keepActiveGuild({ state, bindings }, social) {
  const guildIds = new Set(social.guilds.map((g) => Number(g.id)));
  if (guildIds.has(Number(state.activeGuildId))) return;
  bindings.selectGuild(social.guilds.length ? Number(social.guilds[0].id) || 0 : 0);
}

function closeVanishedConversation({ state, bindings }, social) {
  const chat = state.activeChat || {};
  if (chat.kind === 'dm' && !findFriendOrPartner(social, chat.id)) {
    bindings.closeConversation();
  } else if (chat.kind === 'guild-text') {
    const stillThere = social.guilds.some((g) => channelsOf(g)
      .some((c) => c && c.kind === 'text' && Number(c.id) === Number(chat.id)));
    if (!stillThere) bindings.closeConversation();
  }
}

function leaveForbiddenVoice({ state, bindings }, social) {
  const voice = state.activeVoiceChannel;
  if (!voice || !Number(voice.id)) return;
  const allowed = social.guilds.some((g) => channelsOf(g)
    .some((c) => c && c.kind === 'voice' && Number(c.id) === Number(voice.id) && c.canConnect !== false));
  const open = state.ws && state.ws.readyState === 1;
  if (!allowed && open) bindings.send({ type: 'switch-voice-channel', channelId: 0 });
}

/** The snapshot reload: one at a time, and a snapshot only ever shown to the session it belongs to. */
function createSnapshotReload(ctx) {
  const { state, bindings } = ctx;
  // Requests made during a reload collapse into one follow-up run.
  let reloadChain = null;
  let followUp = null;
  // The session the shown snapshot belongs to; another session never sees it.
  let snapshotSession = '';

  function applyReloadedSnapshot(reply) {
    adoptFriendCode(ctx, reply);
    const social = normalizeSocialSnapshot(reply);
    state.social = social;
    snapshotSession = state.sessionToken;
    keepActiveGuild(ctx, social);
    closeVanishedConversation(ctx, social);
    leaveForbiddenVoice(ctx, social);
    ctx.renderSocial();
  }

  async function reloadOnce(silent) {
    const token = state.sessionToken;
    try {
      const reply = await bindings.apiRequest('/api/social');
      // A reply for a session that has since ended must not show up in the next one.
      if (!state.authenticated || state.sessionToken !== token) return;
      applyReloadedSnapshot(reply);
    } catch (error) {
      if (!state.authenticated || state.sessionToken !== token) return;
      // The server's own reason (its `detail`) is what the sign-in screen shows.
      if (error?.authRequired) bindings.handleExpiredSession(error.message);
      else if (!silent) bindings.toast(error?.message || 'Не удалось обновить друзей и серверы');
    }
  }

  async function runReloads(silent) {
    state.socialBusy = true;
    try {
      let next = { silent };
      while (next) {
        followUp = null;
        await reloadOnce(next.silent);
        next = state.authenticated ? followUp : null;
      }
    } finally {
      followUp = null;
      reloadChain = null;
      state.socialBusy = false;
    }
  }

  // Returns a promise that settles once a reload started after this call has finished.
  function refreshSocial(silent = false) {
    if (!state.authenticated || !state.sessionToken) return Promise.resolve();
    if (reloadChain) {
      followUp = { silent: followUp ? followUp.silent && Boolean(silent) : Boolean(silent) };
      return reloadChain;
    }
    reloadChain = runReloads(Boolean(silent));
    return reloadChain;
  }

  // Sign-out: forget everything of the previous account, including a queued follow-up.
  function resetSocial() {
    state.social = emptySocial();
    snapshotSession = '';
    followUp = null;
    ctx.renderSocial();
  }

  function forgetForeignSnapshot() {
    if (!snapshotSession || snapshotSession === state.sessionToken) return;
    state.social = emptySocial();
    snapshotSession = '';
  }

  return { refreshSocial, resetSocial, forgetForeignSnapshot };
}

// social-refresh push: the toast for the two announcing reasons, then a silent reload.
// The community module sees the push once the reload has landed (it forwards to publications).
async function handleSocialPush(ctx, message) {
  const text = socialPushToastText(message);
  if (text) ctx.bindings.toast(text);
  await ctx.refreshSocial(true);
  ctx.bindings.passSocialPush(message);
}

/**
 * @param {object} bindings every name of SOCIAL_BINDINGS, plus:
 * @param {(text: string) => boolean} [bindings.confirm] asks before a friend is removed (the page's own by default)
 * @param {boolean} [bindings.wire] false leaves the page's controls unwired (a measurement drives it directly)
 */
export function initSocial(bindings) {
  const missing = SOCIAL_BINDINGS.filter((name) => bindings?.[name] === undefined);
  if (missing.length) throw new TypeError(`Murmelo social needs ${missing.join(', ')}`);
  const { state, ui } = bindings;
  if (!state.social) state.social = emptySocial();
  if (typeof state.peopleSearch !== 'string') state.peopleSearch = '';

  // Shared by the parts; refreshSocial and renderSocial are filled in below.
  const ctx = {
    state,
    ui,
    bindings,
    confirmAction: bindings.confirm || ((text) => globalThis.confirm?.(text) ?? false),
    peopleSearchMatches: (record) => matchesPeopleSearch(record, state.peopleSearch),
    socialFriendById: (userId) => findFriendOrPartner(state.social, userId),
  };
  const snapshot = createSnapshotReload(ctx);
  ctx.refreshSocial = snapshot.refreshSocial;
  ctx.renderSocial = function renderSocial() {
    snapshot.forgetForeignSnapshot();
    renderFriendsPage(ctx);
    bindings.renderCommunity();
    renderRightPeople(ctx);
    bindings.renderNotificationRuleButtons();
    bindings.renderLayout();
  };
  const dialog = createAddFriendDialog(ctx);
  const handleFriendListClick = createFriendListClickHandler(ctx);

  if (bindings.wire !== false) {
    wireAddFriendDialog(ui, dialog);
    ui.friendRequestsList?.addEventListener('click', handleFriendListClick);
    ui.friendsList?.addEventListener('click', handleFriendListClick);
    wirePeoplePanel(ctx);
  }

  return {
    refreshSocial: snapshot.refreshSocial,
    resetSocial: snapshot.resetSocial,
    renderSocial: ctx.renderSocial,
    renderRightPeople: () => renderRightPeople(ctx),
    socialFriendById: ctx.socialFriendById,
    peopleSearchMatches: ctx.peopleSearchMatches,
    openAddFriendModal: dialog.openAddFriendModal,
    closeAddFriendModal: dialog.closeAddFriendModal,
    submitFriendRequest: dialog.submitFriendRequest,
    handleFriendListClick,
    handleSocialPush: (message) => handleSocialPush(ctx, message),
    activityTextFor,
    normalizeActivityType,
  };
}
