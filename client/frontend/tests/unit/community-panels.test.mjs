// The guild rail, the channel sidebar, the create dialogs and the invitations on the real markup.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, flushMicrotasks } from './page-fixture.mjs';
import { buildUi, createInitialState } from '../../core/shared.js';
import { initCommunityUI } from '../../community-ui.js';
import { createCommunityView } from '../../community/render.js';
import { initGuildInvites } from '../../community/invites.js';
import { paintAvatar } from '../../utils/avatar-paint.js';

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

const textChannels = (n) => Array.from({ length: n }, (_, i) => ({ id: 100 + i, kind: 'text', name: `t${i}` }));

function ownedGuild(extra = {}) {
  return {
    id: 1, name: 'Своя банда <b>x</b>', isOwner: true, myRole: 'owner', ownerNickname: 'Я',
    channels: [{ id: 11, kind: 'text', name: 'general' }, { id: 12, kind: 'voice', name: 'Голос', protected: true, users: 2 }],
    members: [{ id: 5, nickname: 'Я', role: 'owner', online: true }, { id: 6, nickname: 'Аня', online: false }],
    ...extra,
  };
}

function memberGuild() {
  return { id: 2, name: 'Чужая', myRole: 'member', ownerNickname: 'Борис', channels: [{ id: 21, kind: 'text', name: 'chat' }], members: [] };
}

const serverAssetUrl = (path) => (path.startsWith('/') ? `http://server.test${path}` : path);

// Every binding the guild module needs, each leaving a trace in `events`.
function communityBindings({ window, ui, state, apiRequest, toasts, events, confirmAnswer = true }) {
  return {
    state, ui, document: window.document, apiRequest, serverAssetUrl,
    toast: (text) => toasts.push(text),
    confirm: (text) => { events.push(`confirm:${text}`); return confirmAnswer; },
    refreshSocial: () => { events.push('refresh'); return Promise.resolve(); },
    renderSocial: () => events.push('render'),
    renderAvatar: (el, name, picture, key) => paintAvatar(el, name, picture, key, serverAssetUrl),
    openGuildTextChannel: (id) => events.push(`open:${id}`),
    closeChatContext: () => events.push('close-chat'),
    clearActiveChat: () => events.push('clear-chat'),
    setContentView: (view) => events.push(`view:${view}`),
    previewVoiceChannel: (id) => events.push(`preview:${id}`),
    leaveVoice: () => events.push('leave-voice'),
    openProfile: (id) => events.push(`profile:${id}`),
    closeServerSettings: () => events.push('close-settings'),
    copyToClipboard: async (text) => { events.push(`copy:${text}`); return true; },
    publicAddress: 'http://server.test',
  };
}

function setup({ guilds = [ownedGuild(), memberGuild()], social = {}, confirmAnswer = true, extra = {} } = {}) {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  Object.assign(state, { authenticated: true, sessionToken: 't', activeGuildId: Number(guilds[0]?.id) || 0 });
  state.social = { ...state.social, guilds, friends: [{ id: 6, nickname: 'Аня' }, { id: 7, nickname: 'Бот', isBot: true }], ...social };
  const calls = [];
  const toasts = [];
  const events = [];
  const apiRequest = (path, options = {}) => {
    const d = deferred();
    calls.push({ path, method: options.method || 'GET', body: options.body, ...d });
    return d.promise;
  };
  const community = initCommunityUI({ ...communityBindings({ window, ui, state, apiRequest, toasts, events, confirmAnswer }), ...extra });
  return { window, ui, state, community, calls, toasts, events };
}

test('the rail: a placeholder without guilds, otherwise one escaped row per guild and the create control last', () => {
  const empty = setup({ guilds: [] });
  empty.community.renderGuildRail();
  assert.equal(empty.ui.guildsList.querySelector('.empty-note').textContent, 'Серверов пока нет.');
  assert.ok(empty.ui.guildsList.lastElementChild.matches('.guild-create-rail-button[data-create-guild]'));

  const t = setup({ social: { canCreateGuild: false, guildCreateLimit: 5, ownedGuildCount: 5 } });
  t.state.unreadChannels = new Map([[11, 150]]);
  t.community.renderGuildRail();
  const rows = t.ui.guildsList.querySelectorAll('.guild-row');
  assert.equal(rows.length, 2);
  assert.equal(rows[0].querySelector('.guild-row-name').textContent, 'Своя банда <b>x</b>');
  assert.equal(rows[0].querySelector('b'), null);
  assert.equal(rows[0].querySelector('.guild-row-subtitle').textContent, 'твой сервер');
  assert.equal(rows[1].querySelector('.guild-row-subtitle').textContent, 'владелец: Борис');
  assert.equal(rows[0].querySelector('.unread-badge').textContent, '99+');
  assert.equal(rows[0].querySelector('.guild-icon').textContent, 'СБ');
  const create = t.ui.guildsList.lastElementChild;
  assert.equal(create.disabled, true);
  assert.equal(create.title, 'Достигнут лимит: 5 серверов');
  assert.equal(t.ui.createGuildBtn.disabled, true);
  t.community.openCreateGuildModal();
  assert.deepEqual(t.toasts, ['Можно владеть максимум 5 серверами']);
  assert.equal(t.ui.createGuildModal.hidden, true);
});

test('the sidebar shows managers their controls and members only the exit', () => {
  const t = setup();
  t.community.renderGuildChannels();
  assert.equal(t.ui.guildExitBtn.hidden, true);
  assert.equal(t.ui.inviteGuildMemberBtn.hidden, false);
  assert.equal(t.ui.addTextChannelBtn.title, 'Создать текстовый канал (1/20)');
  assert.equal(t.ui.guildTextChannels.querySelectorAll('.channel-delete').length, 1);
  const voice = t.ui.guildVoiceChannels.querySelector('.channel-row');
  assert.equal(voice.querySelector('.channel-lock').title, 'Канал защищён паролем');
  assert.equal(voice.querySelector('.channel-users').textContent, '2');

  t.state.activeGuildId = 2;
  t.community.renderGuildChannels();
  assert.equal(t.ui.guildExitBtn.hidden, false);
  assert.equal(t.ui.inviteGuildMemberBtn.hidden, true);
  assert.equal(t.ui.addTextChannelBtn.hidden, true);
  assert.equal(t.ui.guildTextChannels.querySelectorAll('.channel-delete').length, 0);
  assert.equal(t.ui.guildVoiceChannels.textContent, 'Нет голосовых каналов');
});

test('at the text limit the text add button and kind choice are disabled while voice stays possible', () => {
  const t = setup({ guilds: [ownedGuild({ channels: textChannels(20) })] });
  t.community.renderGuildChannels();
  assert.equal(t.ui.addTextChannelBtn.disabled, true);
  assert.equal(t.ui.addTextChannelBtn.title, 'Лимит текстовых каналов: 20');
  t.community.openCreateChannelModal('text');
  assert.deepEqual(t.toasts, ['Лимит текстовых каналов: 20']);
  t.community.openCreateChannelModal('voice');
  assert.equal(t.ui.createChannelModal.hidden, false);
  const [textChoice, voiceChoice] = t.ui.channelKindPicker.querySelectorAll('[data-channel-kind-choice]');
  assert.equal(textChoice.disabled, true);
  assert.equal(textChoice.title, 'Лимит: 20');
  assert.equal(voiceChoice.classList.contains('active'), true);
  assert.equal(t.ui.createChannelKindLabel.textContent, 'голосовой');
});

test('two Enters in the guild name send one request; the new guild becomes active', async () => {
  const t = setup();
  t.community.openCreateGuildModal();
  t.ui.guildNameInput.value = `  ${'Н'.repeat(60)}  `;
  const enter = () => t.ui.guildNameInput.dispatchEvent(new t.window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  enter();
  enter();
  assert.equal(t.calls.length, 1);
  assert.deepEqual(t.calls[0].body, { name: 'Н'.repeat(48) });
  assert.equal(t.ui.confirmCreateGuildBtn.disabled, true);
  t.calls[0].resolve({ guild: { id: 77 } });
  await flushMicrotasks();
  assert.equal(t.state.activeGuildId, 77);
  assert.deepEqual(t.toasts, ['Сервер создан']);
  assert.equal(t.ui.createGuildModal.hidden, true);
  assert.equal(t.ui.confirmCreateGuildBtn.disabled, false);
});

test('a password typed for a voice channel is not sent once the kind is switched to text', async () => {
  const t = setup();
  t.community.openCreateChannelModal('voice');
  t.ui.channelNameInput.value = 'болталка';
  t.ui.channelPasswordInput.value = 'секрет';
  t.ui.channelKindPicker.querySelector('[data-channel-kind-choice="text"]').click();
  assert.equal(t.ui.channelPasswordFields.hidden, true);
  t.ui.confirmCreateChannelBtn.click();
  t.ui.confirmCreateChannelBtn.click();
  assert.equal(t.calls.length, 1);
  assert.deepEqual(t.calls[0].body, { name: 'болталка', kind: 'text', password: '' });
  assert.equal(t.calls[0].path, '/api/guilds/1/channels');
  t.calls[0].resolve({});
  await flushMicrotasks();
  assert.deepEqual(t.toasts, ['Канал создан']);
});

test('deleting the open text channel closes the conversation; leaving a guild leaves its voice channel', async () => {
  const t = setup();
  t.state.activeChat = { kind: 'guild-text', id: 11, name: 'general', guildId: 1 };
  t.community.renderGuildChannels();
  t.ui.guildTextChannels.querySelector('[data-channel-delete="11"]').click();
  assert.ok(t.events.includes('confirm:Удалить канал # general?'));
  t.calls[0].resolve({});
  await flushMicrotasks();
  assert.ok(t.events.includes('close-chat'));
  assert.deepEqual(t.toasts, ['Канал удалён']);

  t.state.activeGuildId = 2;
  t.state.activeVoiceChannel = { id: 21, guildId: 2 };
  const left = t.community.handleGuildExit();
  assert.equal(t.calls[1].path, '/api/guilds/2/leave');
  assert.equal(t.calls[1].method, 'DELETE');
  t.calls[1].resolve({});
  await left;
  assert.ok(t.events.includes('leave-voice'));
  assert.equal(t.state.activeGuildId, 0);
  assert.equal(t.toasts.at(-1), 'Ты покинул сервер');
  assert.equal(await t.community.handleGuildExit(1), undefined, 'the owner cannot leave');
  assert.equal(t.calls.length, 2);
});

test('clicking a guild opens its first text channel, or the voice view when it has none', () => {
  const t = setup({ guilds: [ownedGuild({ channels: [{ id: 12, kind: 'voice', name: 'v' }, { id: 13, kind: 'text', name: 'a' }] }), memberGuild()] });
  t.community.renderGuildRail();
  t.ui.guildsList.querySelector('[data-guild-id="1"]').click();
  assert.ok(t.events.includes('open:13'));
  t.state.social.guilds[1].channels = [];
  t.ui.guildsList.querySelector('[data-guild-id="2"]').click();
  assert.equal(t.state.activeGuildId, 2);
  assert.ok(t.events.includes('clear-chat') && t.events.includes('view:voice'));
});

test('the invite dialog offers friends who are not members and lists links with their states', async () => {
  const t = setup();
  t.community.openGuildInviteModal();
  assert.equal(t.window.document.getElementById('guildInviteLinkNote').textContent, 'Ссылка ведёт на http://server.test.');
  const options = Array.from(t.ui.guildFriendSelect.options).map((o) => o.textContent);
  assert.deepEqual(options, ['Нет доступных друзей'], 'the only friend is a member and the other is a bot');
  assert.equal(t.ui.confirmGuildInviteBtn.disabled, true);
  assert.equal(t.ui.guildFriendInviteHint.textContent, 'Нет друзей для внутреннего приглашения. Используй ссылку ниже.');
  assert.equal(t.calls[0].path, '/api/guilds/1/invite-links');
  t.calls[0].resolve({ links: [
    { code: 'a/b', url: 'http://x/i/a', uses: 5, maxUses: 5, expiresAt: 0, revoked: false },
    { code: 'c', url: '/invite/c', uses: 1, maxUses: 0, expiresAt: 0, revoked: false },
  ] });
  await flushMicrotasks();
  const rows = t.ui.guildInviteLinksList.querySelectorAll('[data-invite-code]');
  assert.deepEqual(Array.from(rows, (r) => r.querySelector('.invite-link-status').textContent), ['лимит исчерпан', '1 использ.']);
  assert.equal(rows[0].querySelector('[data-invite-action="revoke"]'), null);
  const named = (button) => [button.textContent, button.title, button.getAttribute('aria-label')];
  assert.deepEqual(named(rows[1].querySelector('[data-invite-action="copy"]')), ['⧉', 'Копировать', 'Копировать']);
  assert.deepEqual(named(rows[1].querySelector('[data-invite-action="revoke"]')), ['×', 'Отозвать', 'Отозвать']);
  rows[0].querySelector('[data-invite-action="revoke"]')?.click();
  rows[1].querySelector('[data-invite-action="copy"]').click();
  await flushMicrotasks();
  assert.ok(t.events.includes('copy:http://server.test/invite/c'), 'a bare path is on the server\'s origin');
  assert.equal(rows[1].querySelector('.invite-link-url').textContent, 'http://server.test/invite/c');
  assert.equal(t.toasts.at(-1), 'Ссылка скопирована');

  t.state.guildInviteLinks = [{ code: 'a/b', url: 'u', uses: 0, maxUses: 0, expiresAt: 0 }];
  t.community.renderGuildInviteLinks();
  t.ui.guildInviteLinksList.querySelector('[data-invite-action="revoke"]').click();
  assert.equal(t.calls[1].path, '/api/guilds/1/invite-links/a%2Fb');

  t.community.closeGuildInviteModal();
  assert.deepEqual(t.state.guildInviteLinks, []);
});

test('a received invitation is answered once and the snapshot reloaded', async () => {
  const t = setup({ social: { guildInvites: [{ inviteId: 9, name: '<i>Клуб</i>' }] } });
  t.community.renderGuildInvites();
  const row = t.ui.guildInvitesList.querySelector('[data-guild-invite-id="9"]');
  assert.equal(row.querySelector('.guild-invite-name').textContent, '<i>Клуб</i>');
  assert.equal(row.querySelector('.guild-invite-from').textContent, 'от друга');
  row.querySelector('[data-guild-invite-action="accept"]').click();
  row.querySelector('[data-guild-invite-action="accept"]').click();
  assert.equal(t.calls.length, 1);
  assert.deepEqual(t.calls[0].body, { accept: true });
  t.calls[0].resolve({});
  await flushMicrotasks();
  assert.deepEqual(t.toasts, ['Ты вступил на сервер']);
  assert.ok(t.events.includes('refresh'));
});

test('the owner edits a guild in the settings window when there is one, and deletes it from the sidebar until then', () => {
  const without = setup();
  without.community.renderGuildChannels();
  assert.equal(without.ui.editGuildBtn.hidden, true);
  assert.equal(without.ui.deleteGuildSettingsBtn.hidden, false);

  const opened = [];
  const t = setup({ extra: { openServerSettings: (id) => opened.push(id) } });
  t.community.renderGuildChannels();
  assert.equal(t.ui.editGuildBtn.hidden, false);
  assert.equal(t.ui.deleteGuildSettingsBtn.hidden, true);
  t.ui.editGuildBtn.click();
  assert.deepEqual(opened, [1]);
});

test('each part of the guild module, started without a binding it needs, throws naming exactly that binding', () => {
  const window = loadIndexPage();
  const ui = buildUi(window.document);
  const state = createInitialState({});
  const community = communityBindings({ window, ui, state, apiRequest: () => new Promise(() => {}), toasts: [], events: [] });
  const { apiRequest, toast, confirm, refreshSocial, renderAvatar, publicAddress } = community;
  const view = { state, ui, renderAvatar, canOpenSettings: () => false };
  const invites = {
    state, ui, apiRequest, toast, confirm, refreshSocial, publicAddress,
    activeGuild: () => null, resolveServerPath: serverAssetUrl,
  };
  // The guild module starts its invitations with a confirm of its own when none is given.
  const cases = [
    ['community', (b) => initCommunityUI({ ...b, wire: false }), community, ['document', 'confirm', 'copyToClipboard']],
    ['community view', createCommunityView, view, []],
    ['invites module', (b) => initGuildInvites({ ...b, wire: false }), invites, []],
  ];
  for (const [module, start, full, optional] of cases) {
    start(full);
    for (const name of Object.keys(full).filter((key) => !optional.includes(key))) {
      assert.throws(() => start({ ...full, [name]: undefined }), { name: 'TypeError', message: `Murmelo ${module} needs ${name}` }, `${module} without ${name}`);
    }
    // A binding of the wrong kind counts as missing.
    assert.throws(() => start({ ...full, ui: 'ui' }), { message: `Murmelo ${module} needs ui` });
  }
  assert.throws(() => initCommunityUI({ ...community, openServerSettings: 'yes' }), { name: 'TypeError', message: /openServerSettings/ });
});
