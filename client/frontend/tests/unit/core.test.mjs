import { test, describe, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { FRONTEND_DIR, loadIndexPage, pageModulePaths } from './page-fixture.mjs';
import {
  buildUi, initUi, ui, createInitialState, readConfig, toast, setStatus,
} from '../../core/shared.js';
import { APP_VERSION } from '../../version.js';

describe('element map and page markup', () => {
  test('every element the modules reach through the map stands exactly once in the page', () => {
    const win = loadIndexPage();
    const used = new Set();
    for (const modulePath of pageModulePaths()) {
      const source = fs.readFileSync(path.join(FRONTEND_DIR, modulePath), 'utf8');
      for (const match of source.matchAll(/(?<![\w./-])ui\??\.([a-z]\w*)\b/g)) used.add(match[1]);
    }
    assert.ok(used.size > 150, `the scan found ${used.size} names`);
    const missing = [...used].filter((id) => win.document.querySelectorAll(`[id="${id}"]`).length !== 1);
    assert.deepEqual(missing, []);
    const allIds = [...win.document.querySelectorAll('[id]')].map((el) => el.id);
    const duplicated = allIds.filter((id, i) => allIds.indexOf(id) !== i);
    assert.deepEqual(duplicated, []);
  });

  test('the map looks an element up on first use, keeps it, takes stand-ins, and starts afresh on initUi', () => {
    const win = loadIndexPage();
    const map = buildUi(win.document);
    assert.equal(map.chatInput, win.document.getElementById('chatInput'));
    assert.equal(map.noSuchElement, null);
    win.document.getElementById('chatInput').remove();
    assert.notEqual(map.chatInput, null, 'an answer is kept');
    const standIn = win.document.createElement('textarea');
    map.chatInput = standIn;
    assert.equal(map.chatInput, standIn);
    initUi(win.document);
    assert.equal(ui.toast, win.document.getElementById('toast'));
    const other = loadIndexPage();
    initUi(other.document);
    assert.equal(ui.toast, other.document.getElementById('toast'), 'initUi forgets the old document');
  });

  test('the curtain bar slides to and fro once per second', () => {
    const style = loadIndexPage().document.head.querySelector('style').textContent;
    const [, seconds, unit, options] = /\.startup-curtain-bar\s*\{[^}]*animation:\s*startupCurtainSlide\s+([\d.]+)(m?s)([^;]*);/.exec(style);
    const iteration = Number(seconds) / (unit === 'ms' ? 1000 : 1);
    const keyframes = /@keyframes startupCurtainSlide\s*\{(.*)\}\s*$/m.exec(style)[1];
    // An alternating run needs two iterations for one to-and-fro; otherwise the frames must come back.
    const alternate = /\balternate\b/.test(options);
    if (!alternate) assert.match(keyframes, /0%,\s*100%\s*\{\s*transform:\s*translateX\(0\)/);
    assert.equal(alternate ? 2 * iteration : iteration, 1);
  });

  test('a missing element maps to null instead of breaking the map', () => {
    const win = loadIndexPage();
    win.document.getElementById('retryBtn').remove();
    const map = buildUi(win.document);
    assert.equal(map.retryBtn, null);
    assert.equal(map.loginForm.id, 'loginForm');
  });

  test('the page loads in the order the start-up depends on', () => {
    const win = loadIndexPage();
    const doc = win.document;
    assert.equal(doc.documentElement.lang, 'ru');
    assert.ok(doc.documentElement.classList.contains('startup-pending'));
    assert.equal(doc.title, 'Murmelo');
    assert.equal(doc.body.dataset.uiMode, 'friends');
    assert.equal(doc.body.dataset.contentView, 'friends');
    assert.equal(doc.querySelector('link[rel="icon"]').getAttribute('href'), 'assets/app-icon.png');
    assert.match(doc.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
      /frame-src https:\/\/www\.youtube-nocookie\.com/);

    // The critical style comes before every sheet and carries the host's nonce placeholder.
    const headStyling = [...doc.head.querySelectorAll('style, link[rel="stylesheet"]')];
    assert.equal(headStyling[0].tagName, 'STYLE');
    assert.equal(headStyling[0].getAttribute('nonce'), '{{MURMELO_STYLE_NONCE}}');
    assert.deepEqual(headStyling.slice(1).map((el) => el.getAttribute('href')), [
      'style.css', 'modern.css', 'settings.css', 'community.css', 'publications.css', 'android.css',
      'chat-enhancements.css',
    ]);

    // Curtain and its fail-safe first in the body; configuration before the main module at the end.
    const bodyChildren = [...doc.body.children];
    assert.equal(bodyChildren[0].id, 'startupCurtain');
    assert.equal(bodyChildren[1].tagName, 'SCRIPT');
    assert.match(bodyChildren[1].textContent, /__mrStartupCurtainFailsafe\s*=\s*setTimeout\([\s\S]*9000\)/);
    const scripts = [...doc.body.querySelectorAll('script[src]')];
    assert.deepEqual(scripts.map((s) => [s.getAttribute('src'), s.type]), [['config.js', ''], ['app.js', 'module']]);

    // Only the sign-in screen may show before the session is known: all three screens start hidden.
    for (const id of ['authScreen', 'passwordChangeScreen', 'appShell']) {
      assert.equal(doc.getElementById(id).hidden, true, id);
    }
    const openDialogs = [...doc.querySelectorAll('.modal-backdrop')].filter((el) => !el.hidden).map((el) => el.id);
    assert.deepEqual(openDialogs, []);
  });

  test('the sign-in screen carries its fixed texts and field limits', () => {
    const doc = loadIndexPage().document;
    const text = (id) => doc.getElementById(id).textContent.trim();
    assert.equal(text('loginTabBtn'), 'Войти');
    assert.equal(text('registerTabBtn'), 'Регистрация');
    assert.equal(text('loginSubmitBtn'), 'Войти');
    assert.equal(text('registerSubmitBtn'), 'Создать аккаунт');
    assert.equal(text('changePasswordBtn'), 'Сохранить новый пароль');
    assert.equal(text('passwordChangeLogoutBtn'), 'Выйти из аккаунта');
    const limits = {
      loginLoginInput: 32, loginPasswordInput: 128, registerLoginInput: 32, registerNicknameInput: 32,
      registerPasswordInput: 128, registerPasswordConfirmInput: 128, newPasswordInput: 128, newPasswordConfirmInput: 128,
    };
    for (const [id, max] of Object.entries(limits)) assert.equal(doc.getElementById(id).maxLength, max, id);
    assert.equal(doc.getElementById('registerPasswordInput').placeholder, 'Минимум 8 символов');
    assert.equal(doc.getElementById('authMessage').getAttribute('aria-live'), 'polite');
    assert.equal(doc.getElementById('passwordChangeMessage').getAttribute('aria-live'), 'polite');
  });
});

describe('initial state', () => {
  test('key fields start at their documented values', () => {
    const s = createInitialState({});
    const expected = [
      ['sessionToken', ''], ['authenticated', false], ['authBusy', false], ['pendingAvatar', ''],
      ['viewingProfile', null], ['ws', null], ['selfId', null], ['isUnloading', false], ['pingSentAt', 0],
      ['lastPingMs', null], ['reconnectAttempt', 0], ['reconnectVoiceChannelId', 0], ['activeGuildId', 0],
      ['uiMode', 'friends'], ['contentView', 'friends'], ['pendingChannelKind', 'text'],
      ['notificationSoundSet', 'soft'], ['notificationVolume', 0.65], ['notificationJoinEnabled', true],
      ['notificationRuleTarget', null], ['room', 'main'], ['voiceSwitchPendingId', null],
      ['pendingVoicePasswordChannelId', 0], ['pttKey', 'F8'], ['noiseSuppressionMode', 'standard'],
      ['aiNoiseMode', 'off'], ['micMonitorVolume', 0.65], ['musicVolume', 0.65], ['shareKind', 'none'],
      ['screenQuality', '1080p30'], ['screenPriority', 'sharpness'], ['screenDebugEnabled', false],
      ['appVersion', APP_VERSION], ['autoCheckUpdates', true], ['availableUpdate', null],
      ['updateStatus', 'Готово к проверке'],
    ];
    for (const [field, value] of expected) assert.equal(s[field], value, field);
    assert.deepEqual(s.account, {
      id: 0, login: '', nickname: '', avatar: '', about: '', activityType: '', activityText: '',
      isAdmin: false, mustChangePassword: false, friendCode: '',
    });
    assert.deepEqual(s.activeChat, { kind: 'none', id: 0, name: '' });
    assert.deepEqual(s.social, {
      friends: [], incoming: [], outgoing: [], conversations: [], guilds: [], guildInvites: [],
      canCreateGuild: true, ownedGuildCount: 0, guildCreateLimit: 5,
    });
    for (const field of ['notificationRules', 'unreadDms', 'unreadChannels', 'peers', 'screenStatsCache', 'streamVolumes']) {
      assert.ok(s[field] instanceof Map && s[field].size === 0, field);
    }
  });

  test('two states share no mutable parts', () => {
    const a = createInitialState({});
    const b = createInitialState({});
    a.account.login = 'anna';
    a.social.friends.push({ id: 1 });
    a.peers.set('x', {});
    a.activeChat.kind = 'dm';
    assert.equal(b.account.login, '');
    assert.equal(b.social.friends.length, 0);
    assert.equal(b.peers.size, 0);
    assert.equal(b.activeChat.kind, 'none');
  });

  test('the legacy room comes from the configuration, else "main"', () => {
    const cases = [
      [{ defaultRoom: 'lobby' }, 'lobby'],
      [{ defaultRoom: '  lobby ' }, 'lobby'],
      [{ defaultRoom: '   ' }, 'main'],
      [{ defaultRoom: 42 }, 'main'],
      [{}, 'main'],
    ];
    for (const [config, room] of cases) assert.equal(createInitialState(config).room, room, JSON.stringify(config));
  });

  test('an unusable configuration reads as an empty object', () => {
    for (const value of [undefined, null, 'http://x', 7, ['a']]) assert.deepEqual(readConfig(value), {});
    const config = { serverUrl: 'http://127.0.0.1:1', serverKey: 'k', defaultRoom: 'r' };
    assert.equal(readConfig(config), config);
  });
});

describe('feedback', () => {
  let win;
  beforeEach(() => {
    win = loadIndexPage();
    initUi(win.document);
    mock.timers.enable({ apis: ['setTimeout'] });
  });
  afterEach(() => {
    mock.timers.reset();
    clearTimeout(toast.timer);
    win.close();
  });

  test('a second toast replaces the first at once and stays for its own full duration', () => {
    toast('Первое');
    assert.equal(ui.toast.textContent, 'Первое');
    assert.ok(ui.toast.classList.contains('show'));

    mock.timers.tick(1000);
    toast('Второе');
    assert.equal(ui.toast.textContent, 'Второе');

    // The first toast's timer (due at 3200) must not hide the second one.
    mock.timers.tick(3000);
    assert.ok(ui.toast.classList.contains('show'));
    assert.equal(ui.toast.textContent, 'Второе');

    mock.timers.tick(199);
    assert.ok(ui.toast.classList.contains('show'));
    mock.timers.tick(1);
    assert.ok(!ui.toast.classList.contains('show'));
  });

  test('a toast honours its own duration', () => {
    toast('Коротко', 500);
    mock.timers.tick(499);
    assert.ok(ui.toast.classList.contains('show'));
    mock.timers.tick(1);
    assert.ok(!ui.toast.classList.contains('show'));
  });

  test('the status line shows the dot and the text as text, never as markup', () => {
    const hostile = '<img src=x onerror="alert(1)"> & "друг"';
    setStatus('online', hostile);
    const el = ui.connectionStatus;
    assert.equal(el.className, 'status online');
    assert.equal(el.querySelector('img'), null);
    assert.equal(el.firstChild.tagName, 'SPAN');
    assert.equal(el.firstChild.textContent, '');
    assert.equal(el.textContent, hostile);
    assert.match(el.innerHTML, /^<span><\/span>&lt;img src=x onerror="alert\(1\)"&gt; &amp; "друг"$/);

    setStatus('offline', 'Не подключено');
    assert.equal(el.className, 'status offline');
    assert.equal(el.childNodes.length, 2);
    assert.equal(el.textContent, 'Не подключено');
  });
});
