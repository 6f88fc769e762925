// Starts the guild module (rail, channels, invitations) with the main module's bindings and provides
// its declared operations. Conversations start first: a channel opens through them.

import { state, ui, toast, readConfig } from '../core/shared.js';
import { operations, provideOperations } from '../core/operations.js';
import { onConnection } from '../core/connection-events.js';
import { apiRequest, serverAssetUrl } from '../core/api.js';
import { apiBaseFromConfig } from '../utils/urls.js';
import { initCommunityUI } from '../community-ui.js';
import { createMessageDecoration } from './message-decoration.js';

// The address invite links point to: the server's public web address, from the build's setting.
function publicAddress() {
  try {
    return apiBaseFromConfig(readConfig());
  } catch {
    return '';
  }
}

// The guild shown in the rail and sidebar; other features ask for one through `selectGuild`.
function selectGuild(id) {
  state.activeGuildId = Number(id) || 0;
}

let started = null;

export function initCommunity() {
  if (started) return started;
  const community = initCommunityUI({
    state, ui, apiRequest, toast, serverAssetUrl,
    refreshSocial: operations.refreshSocial,
    renderSocial: operations.renderSocial,
    renderAvatar: operations.renderAvatar,
    setContentView: operations.setContentView,
    openGuildTextChannel: operations.openGuildTextChannel,
    closeChatContext: operations.closeChatContext,
    clearActiveChat: operations.clearActiveChat,
    previewVoiceChannel: operations.previewVoiceChannel,
    leaveVoice: operations.leaveVoiceChannel,
    openProfile: operations.openUserProfile,
    closeServerSettings: operations.closeServerSettings,
    publicAddress: publicAddress(),
  });

  provideOperations({
    renderGuildRail: community.renderGuildRail,
    renderGuildChannels: community.renderGuildChannels,
    renderGuildInvites: community.renderGuildInvites,
    closeCreateGuildModal: community.closeCreateGuildModal,
    closeCreateChannelModal: community.closeCreateChannelModal,
    closeGuildInviteModal: community.closeGuildInviteModal,
    selectGuild,
    decorateCommunityMessage: createMessageDecoration({
      isOrdinaryChat: operations.isOrdinaryChat,
      beginReply: operations.beginReply,
      addMessageActions: operations.addMessageActions,
    }),
  });
  onConnection('signed-out', () => selectGuild(0));
  operations.renderSocial();
  started = community;
  return started;
}
