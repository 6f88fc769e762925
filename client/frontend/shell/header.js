// The main header: icon, title and label of the current content view.

import { uiIcon } from '../icons.js';
import { layout, byId } from './context.js';
import { findVoiceChannel, previewHeader } from '../voice/model.js';

function findChannel(state, channelId) {
  const id = Number(channelId);
  if (!id) return null;
  for (const guild of state.social?.guilds || []) {
    const channel = (Array.isArray(guild.channels) ? guild.channels : []).find((c) => Number(c?.id) === id);
    if (channel) return { guild, channel };
  }
  return null;
}

function setHeader(icon, title, label) {
  const iconEl = byId('mainContextIcon');
  if (iconEl) iconEl.innerHTML = uiIcon(icon);
  const titleEl = byId('roomTitle');
  if (titleEl) titleEl.textContent = title;
  const labelEl = byId('mainContextLabel');
  if (labelEl) labelEl.textContent = label;
}

export function refreshMainHeader() {
  const state = layout.bindings?.state;
  if (!state) return;
  const chat = state.activeChat || {};
  if (state.contentView === 'friends') {
    setHeader('users', 'Друзья', 'Ваш круг, всегда рядом');
  } else if (state.contentView === 'text') {
    if (chat.kind === 'guild-text') {
      const found = findChannel(state, chat.id);
      const guild = (state.social?.guilds || []).find((g) => Number(g?.id) === Number(chat.guildId)) || found?.guild;
      setHeader('hash', chat.name || found?.channel?.name || 'чат', guild?.name || 'Текстовый канал');
    } else if (chat.kind === 'dm') {
      setHeader('message', chat.name || 'Друг', 'ЛИЧНЫЕ СООБЩЕНИЯ');
    } else {
      setHeader('hash', 'Выбери текстовый канал', 'СООБЩЕНИЯ');
    }
  } else if (state.contentView === 'voice-preview') {
    // The preview names the channel it shows, not the one the user is in.
    const { icon, title, label } = previewHeader(findVoiceChannel(state.social, state.previewVoiceChannelId));
    setHeader(icon, title, label);
  } else {
    const voiceId = state.activeVoiceChannel?.id || state.voiceSwitchPendingId;
    const found = findChannel(state, voiceId);
    const channel = found?.channel || (Number(state.activeVoiceChannel?.id) === Number(voiceId) ? state.activeVoiceChannel : null);
    const guild = found?.guild || (state.social?.guilds || []).find((g) => Number(g?.id) === Number(channel?.guildId));
    const title = channel ? `${guild?.name || 'Сервер'} / ${channel.name || 'голосовой канал'}` : 'Выбери голосовой канал';
    setHeader('volume', title, 'ГОЛОСОВОЙ КАНАЛ');
  }
}
