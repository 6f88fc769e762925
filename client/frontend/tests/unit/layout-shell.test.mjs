import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage, spokenText, recordingBindings } from './page-fixture.mjs';
import { LAYOUT_HOOKS, LAYOUT_ACTIONS } from '../../shell/context.js';
import { buildUi, createInitialState } from '../../core/shared.js';
import { isServerContext, serverContextGuild, normalizeContentView } from '../../server-context.js';
import {
  initModernUI, resetModernUIForTests, setContentView, renderModernUI, closeTopmostDialog, syncModernControls,
} from '../../modern-ui.js';

const GUILD = {
  id: 4, name: 'Кухня', ownerId: 1,
  channels: [{ id: 30, kind: 'text', name: 'general' }, { id: 40, kind: 'voice', name: 'Болталка' }],
  members: [{ id: 1, nickname: 'Хозяйка', online: true }],
};

function setup({ width = 1280 } = {}) {
  resetModernUIForTests();
  const window = loadIndexPage();
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true, writable: true });
  window.requestAnimationFrame = (fn) => setTimeout(fn, 0);
  const ui = buildUi(window.document);
  ui.appShell.hidden = false;
  const state = createInitialState({});
  state.social.guilds = [GUILD];
  state.social.friends = [
    { id: 1, nickname: 'Анна Петрова', online: true },
    { id: 2, nickname: 'Радио', isBot: true },
  ];
  const actions = [];
  const storage = new Map();
  initModernUI({
    state,
    ui,
    document: window.document,
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => storage.set(k, v) },
    hooks: recordingBindings(LAYOUT_HOOKS),
    actions: {
      ...recordingBindings(LAYOUT_ACTIONS),
      home: () => actions.push('home'),
      settings: () => actions.push('settings'),
      openDm: (id) => actions.push(`dm:${id}`),
      profile: (id) => actions.push(`profile:${id}`),
    },
  });
  return { window, doc: window.document, body: window.document.body, ui, state, actions };
}

beforeEach(() => resetModernUIForTests());

test('server context: guild conversations, voice, preview and guild publications only', () => {
  const social = { guilds: [GUILD] };
  const cases = [
    [{ contentView: 'friends', activeGuildId: 4 }, false, null],
    [{ contentView: 'feed', activeGuildId: 4 }, false, null],
    [{ contentView: 'text', activeGuildId: 4, activeChat: { kind: 'dm', id: 1 } }, false, null],
    [{ contentView: 'text', activeGuildId: 0, activeChat: { kind: 'guild-text', id: 30, guildId: 4 } }, true, 4],
    [{ contentView: 'text', activeGuildId: 4, activeChat: { kind: 'guild-text', id: 99, guildId: 77 } }, true, null],
    [{ contentView: 'voice', activeGuildId: 4 }, true, 4],
    [{ contentView: 'voice-preview', activeGuildId: '4' }, true, 4],
    [{ contentView: 'publications', activeGuildId: 4 }, true, 4],
    [{ contentView: 'voice', activeGuildId: 0 }, true, null],
  ];
  for (const [partial, context, guildId] of cases) {
    const state = { social, activeChat: { kind: 'none' }, ...partial };
    assert.equal(isServerContext(state), context, JSON.stringify(partial));
    assert.equal(serverContextGuild(state)?.id ?? null, guildId, JSON.stringify(partial));
  }
  for (const [mode, expected] of [['voice', 'voice'], ['feed', 'feed'], ['bogus', 'friends'], [undefined, 'friends'], ['TEXT', 'friends']]) {
    assert.equal(normalizeContentView(mode), expected);
  }
});

test('setContentView validates the view, marks the body and rewrites the header', () => {
  const t = setup();
  const header = () => [t.ui.roomTitle.textContent, t.ui.mainContextLabel.textContent, t.ui.mainContextIcon.querySelector('svg')?.getAttribute('data-icon')];
  const cases = [
    [() => {}, 'friends', ['Друзья', 'Ваш круг, всегда рядом', 'users']],
    [() => { t.state.activeChat = { kind: 'guild-text', id: 30, guildId: 4, name: '' }; }, 'text', ['general', 'Кухня', 'hash']],
    [() => { t.state.activeChat = { kind: 'guild-text', id: 31, guildId: 9, name: '' }; }, 'text', ['чат', 'Текстовый канал', 'hash']],
    [() => { t.state.activeChat = { kind: 'dm', id: 1, name: 'Анна' }; }, 'text', ['Анна', 'ЛИЧНЫЕ СООБЩЕНИЯ', 'message']],
    [() => { t.state.activeChat = { kind: 'none', id: 0, name: '' }; }, 'text', ['Выбери текстовый канал', 'СООБЩЕНИЯ', 'hash']],
    [() => { t.state.activeVoiceChannel = { id: 40, name: 'Болталка' }; }, 'voice', ['Кухня / Болталка', 'ГОЛОСОВОЙ КАНАЛ', 'volume']],
    [() => { t.state.activeVoiceChannel = null; t.state.voiceSwitchPendingId = null; }, 'voice', ['Выбери голосовой канал', 'ГОЛОСОВОЙ КАНАЛ', 'volume']],
    // The preview names the channel it shows, also while the user is in another one.
    [() => { t.state.activeVoiceChannel = { id: 99, name: 'Штаб' }; t.state.previewVoiceChannelId = 40; }, 'voice-preview', ['Болталка', 'ПРОСМОТР КАНАЛА', 'headphones']],
    [() => { t.state.previewVoiceChannelId = 41; }, 'voice-preview', ['Голосовой канал', 'ПРОСМОТР КАНАЛА', 'headphones']],
  ];
  for (const [prepare, view, expected] of cases) {
    prepare();
    setContentView(view);
    assert.equal(t.state.contentView, view);
    assert.equal(t.body.getAttribute('data-content-view'), view);
    assert.deepEqual(header(), expected, view);
  }
  setContentView('nonsense');
  assert.equal(t.state.contentView, 'friends');
  assert.equal(t.body.getAttribute('data-content-view'), 'friends');
});

test('the people panel and its button exist only in a guild context, and a guild dialog hides it', async () => {
  const t = setup();
  setContentView('friends');
  assert.ok(t.body.classList.contains('mr-global-context'));
  assert.equal(t.doc.getElementById('mrMembersButton').hidden, true);
  assert.equal(t.doc.getElementById('mrPeopleEmpty').hidden, false);
  assert.equal(t.doc.getElementById('mrHomeSidebar').hidden, false);
  assert.equal(t.ui.activeGuildChannels.hidden, true);

  t.state.activeGuildId = 4;
  setContentView('feed');
  assert.ok(t.body.classList.contains('mr-global-context'), 'the global feed is no server context');

  setContentView('voice');
  assert.ok(!t.body.classList.contains('mr-global-context'));
  assert.equal(t.doc.getElementById('mrMembersButton').hidden, false);
  assert.equal(t.doc.getElementById('mrHomeSidebar').hidden, true);
  assert.equal(t.ui.activeGuildChannels.hidden, false);

  t.ui.settingsModal.hidden = false;
  await new Promise((r) => setTimeout(r, 0));
  assert.ok(t.body.classList.contains('mr-global-context'), 'settings window open');
  t.ui.settingsModal.hidden = true;
  await new Promise((r) => setTimeout(r, 0));
  assert.ok(!t.body.classList.contains('mr-global-context'), 'restored without any other action');
});

test('members button collapses the column on wide windows and opens a drawer on narrow ones', () => {
  for (const [width, cls] of [[1280, 'mr-members-hidden'], [1000, 'mr-members-open']]) {
    const t = setup({ width });
    t.state.activeGuildId = 4;
    setContentView('voice');
    const button = t.doc.getElementById('mrMembersButton');
    const expandedBefore = button.getAttribute('aria-expanded');
    button.click();
    assert.ok(t.body.classList.contains(cls), `${width}px`);
    assert.notEqual(button.getAttribute('aria-expanded'), expandedBefore);
    if (cls === 'mr-members-open') {
      assert.equal(t.doc.getElementById('mrDrawerBackdrop').hidden, false);
      t.window.dispatchEvent(new t.window.Event('resize'));
      assert.ok(!t.body.classList.contains('mr-members-open'), 'any resize closes drawers');
      assert.equal(t.doc.getElementById('mrDrawerBackdrop').hidden, true);
    } else {
      button.click();
      assert.ok(!t.body.classList.contains(cls));
    }
  }
});

test('sidebar drawer opens from its button and closes by backdrop, close button, Escape and view change', () => {
  const closers = [
    (t) => t.doc.getElementById('mrDrawerBackdrop').click(),
    (t) => t.doc.getElementById('mrCloseSidebar').click(),
    (t) => t.doc.dispatchEvent(new t.window.KeyboardEvent('keydown', { key: 'Escape' })),
    () => setContentView('friends'),
  ];
  for (const close of closers) {
    const t = setup({ width: 700 });
    const open = t.doc.getElementById('mrOpenSidebar');
    open.click();
    assert.ok(t.body.classList.contains('mr-sidebar-open'));
    assert.equal(open.getAttribute('aria-expanded'), 'true');
    close(t);
    assert.ok(!t.body.classList.contains('mr-sidebar-open'));
    assert.equal(open.getAttribute('aria-expanded'), 'false');
  }
});

test('home list: one button per friend, bots open the profile, empty text without friends', () => {
  const t = setup();
  t.state.activeChat = { kind: 'dm', id: 1, name: 'Анна' };
  setContentView('text');
  const buttons = [...t.doc.querySelectorAll('#mrConversations .mr-conversation')];
  assert.deepEqual(buttons.map(spokenText), ['Написать Анна Петрова', 'Профиль Радио']);
  assert.deepEqual(buttons.map((b) => b.title), ['Написать Анна Петрова', 'Профиль Радио']);
  assert.equal(buttons[0].querySelector('.mr-avatar').textContent, 'АП');
  assert.ok(buttons[0].classList.contains('active'));
  assert.ok(t.doc.getElementById('mrFriendsRail').classList.contains('active'), 'direct messages count as home');
  buttons[0].click();
  buttons[1].click();
  assert.deepEqual(t.actions, ['dm:1', 'profile:2']);
  for (const id of ['mrBrandHome', 'mrFriendsRail', 'friendsHomeBtn', 'mrRailSettings']) t.doc.getElementById(id).click();
  assert.deepEqual(t.actions.slice(2), ['home', 'home', 'home', 'settings']);
  t.state.social.friends = [];
  renderModernUI(t.state);
  assert.equal(t.doc.getElementById('mrConversations').textContent, 'Добавьте друга по ID.Здесь появятся ваши диалоги.');
});

test('friends filter hides lists and offline rows and explains empty results', () => {
  const t = setup();
  t.ui.friendsList.innerHTML = '<div class="friend-row" data-friend-id="1" data-online="true"><button class="friend-open"><span class="friend-dot online"></span></button></div>'
    + '<div class="friend-row" data-friend-id="2" data-online="false"><button class="friend-open"><span class="friend-dot"></span></button></div>';
  t.state.social.friends = [{ id: 1, nickname: 'Анна', online: true }, { id: 2, nickname: 'Борис', online: false }];
  renderModernUI(t.state);
  assert.equal(t.doc.querySelectorAll('#friendsList .mr-friend-avatar').length, 2, 'avatars replace the dots');
  assert.ok(t.doc.querySelector('#friendsList .friend-dot').hidden);
  const press = (f) => t.doc.querySelector(`[data-mr-filter="${f}"]`).click();
  const note = t.doc.getElementById('mrFriendsEmpty');

  press('online');
  assert.equal(t.doc.querySelector(`[data-mr-filter="online"]`).getAttribute('aria-pressed'), 'true');
  assert.equal(t.doc.querySelector(`[data-mr-filter="all"]`).getAttribute('aria-pressed'), 'false');
  assert.equal(t.ui.friendRequestsList.hidden, true);
  assert.equal(t.ui.guildInvitesList.hidden, true);
  assert.deepEqual([...t.doc.querySelectorAll('#friendsList .friend-row')].map((r) => r.hidden), [false, true]);
  assert.equal(note.hidden, true);

  press('requests');
  assert.equal(t.ui.friendsList.hidden, true);
  assert.equal(t.ui.friendRequestsList.hidden, false);
  assert.equal(note.textContent, 'Новых запросов и приглашений пока нет.');

  t.state.social.friends[0].online = false;
  t.ui.friendsList.querySelector('[data-friend-id="1"]').setAttribute('data-online', 'false');
  press('online');
  assert.equal(note.textContent, 'Сейчас никто из друзей не в сети.');
  press('all');
  assert.equal(note.hidden, true);
  assert.deepEqual([...t.doc.querySelectorAll('#friendsList .friend-row')].map((r) => r.hidden), [false, false]);
});

test('media buttons mirror their state; the voice return shows outside the voice view', () => {
  const t = setup();
  t.ui.muteBtn.classList.add('active');
  t.state.muted = true;
  syncModernControls(t.state);
  assert.equal(t.ui.muteBtn.getAttribute('aria-pressed'), 'true');
  assert.equal(t.ui.deafenBtn.getAttribute('aria-pressed'), 'false');
  assert.equal(t.ui.muteBtn.title, 'Микрофон');
  assert.equal(t.ui.muteBtn.querySelector('.mr-media-icon svg').getAttribute('data-icon'), 'mic-off');
  t.state.muted = false;
  syncModernControls(t.state);
  assert.equal(t.ui.muteBtn.querySelector('.mr-media-icon svg').getAttribute('data-icon'), 'mic');

  const back = t.doc.getElementById('mrVoiceReturn');
  assert.equal(back.hidden, true);
  t.state.activeVoiceChannel = { id: 40, name: 'Болталка', guildId: 4 };
  t.state.activeGuildId = 4;
  setContentView('friends');
  assert.equal(back.hidden, false);
  assert.equal(back.title, 'Вернуться в Болталка');
  setContentView('voice');
  assert.equal(back.hidden, true);
});

test('dialogs: labelled, focus the first field after 30 ms, trap Tab, restore focus, close on backdrop', async (context) => {
  context.mock.timers.enable({ apis: ['setTimeout'] });
  const t = setup();
  const modal = t.ui.addFriendModal;
  const panel = modal.querySelector('.modal');
  assert.equal(panel.getAttribute('role'), 'dialog');
  assert.equal(panel.getAttribute('aria-modal'), 'true');
  assert.equal(t.doc.getElementById(panel.getAttribute('aria-labelledby')).textContent, 'Добавить по ID');

  const opener = t.ui.addFriendBtn;
  opener.focus();
  modal.hidden = false;
  await Promise.resolve(); // the observer that sees the dialog open
  context.mock.timers.tick(29);
  assert.equal(t.doc.activeElement, opener, 'not before 30 ms');
  context.mock.timers.tick(1);
  assert.equal(t.doc.activeElement, t.ui.friendCodeInput);

  t.ui.confirmAddFriendBtn.focus();
  const tab = new t.window.KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true });
  t.ui.confirmAddFriendBtn.dispatchEvent(tab);
  assert.ok(tab.defaultPrevented);
  assert.equal(t.doc.activeElement, t.ui.friendCodeInput, 'Tab wraps to the first control');
  const back = new t.window.KeyboardEvent('keydown', { key: 'Tab', shiftKey: true, bubbles: true, cancelable: true });
  t.ui.friendCodeInput.dispatchEvent(back);
  assert.equal(t.doc.activeElement, t.ui.confirmAddFriendBtn);

  panel.click();
  assert.equal(modal.hidden, false, 'a click inside the panel keeps it open');
  modal.click();
  assert.equal(modal.hidden, true);
  await Promise.resolve();
  assert.equal(t.doc.activeElement, opener, 'focus returns to the opener');

  t.ui.profileModal.hidden = false;
  t.ui.profileModal.click();
  assert.equal(t.ui.profileModal.hidden, false, 'the profile editor keeps its unsaved input');
});

test('Escape closes the topmost dialog in the fixed order and respects the busy guards', () => {
  const t = setup();
  t.ui.settingsModal.hidden = false;
  t.ui.userProfileModal.hidden = false;
  t.ui.voiceChannelPasswordModal.hidden = false;
  assert.equal(closeTopmostDialog(), true);
  assert.equal(t.ui.userProfileModal.hidden, true);
  assert.equal(t.ui.settingsModal.hidden, false);
  assert.equal(closeTopmostDialog(), true);
  assert.equal(t.ui.voiceChannelPasswordModal.hidden, true);

  t.state.pttCapture = true;
  assert.equal(closeTopmostDialog(), false, 'settings stay while a key is being captured');
  t.state.pttCapture = false;
  t.ui.updateModal.hidden = false;
  t.state.updateInstalling = true;
  assert.equal(closeTopmostDialog(), true);
  assert.equal(t.ui.updateModal.hidden, false, 'the update dialog stays during installation');
  assert.equal(t.ui.settingsModal.hidden, true);
  assert.equal(closeTopmostDialog(), false);
});

test('the layout refuses to start without each hook and action, naming the one left out', () => {
  const window = loadIndexPage();
  for (const [kind, names] of [['hooks', LAYOUT_HOOKS], ['actions', LAYOUT_ACTIONS]]) {
    for (const name of names) {
      const bindings = {
        state: createInitialState({}), ui: buildUi(window.document), document: window.document,
        hooks: recordingBindings(LAYOUT_HOOKS), actions: recordingBindings(LAYOUT_ACTIONS),
      };
      delete bindings[kind][name];
      assert.throws(() => initModernUI(bindings), (error) => error instanceof TypeError && error.message.endsWith(` needs ${name}`), name);
    }
  }
});
