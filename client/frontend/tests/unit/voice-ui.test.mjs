import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadIndexPage } from './page-fixture.mjs';
import { createInitialState } from '../../core/shared.js';
import { initVoiceUi } from '../../voice/voice-ui.js';
import { assertNamesMissing, withoutEach } from './voice-fixture.mjs';

function setup() {
  const doc = loadIndexPage().document;
  globalThis.document = doc;
  const state = createInitialState({});
  state.selfId = 'me';
  state.social.guilds = [{
    id: 3, name: 'Кухня <b>', channels: [{ id: 7, kind: 'voice', name: 'Эфир' }],
    members: [{ id: 11, nickname: '<img src=x onerror=alert(1)>', voiceChannelId: 7 }, { id: 12, nickname: 'Борис', voiceChannelId: 0 }],
  }];
  const calls = [];
  const bindings = {
    state, ui: {},
    setContentView: (v) => { state.contentView = v; calls.push(['view', v]); },
    joinVoiceChannel: (id) => calls.push(['join', id]),
    selectGuild: (id) => { state.activeGuildId = Number(id); },
    openProfile: (id) => calls.push(['profile', id]),
    renderAvatar: () => {},
    syncLeaveButton: () => {},
  };
  const view = initVoiceUi(bindings);
  return { doc, state, calls, view, bindings, root: doc.getElementById('mrVoicePreview') };
}

test('the preview shows who is in the channel, escapes their names, and its buttons join or open profiles', () => {
  const { doc, state, calls, view, root } = setup();
  view.previewVoiceChannel(7);
  assert.deepEqual([state.activeGuildId, state.previewVoiceChannelId, calls], [3, 7, [['view', 'voice-preview']]]);
  view.renderVoicePreview();
  assert.equal(root.hidden, false);
  assert.equal(doc.getElementById('mrPreviewName').textContent, 'Эфир');
  assert.equal(doc.getElementById('mrPreviewCount').textContent, '1');
  assert.equal(root.querySelector('.mr-preview-context').textContent, 'Кухня <b>');
  assert.equal(root.querySelector('img'), null, 'names are text, never markup');
  root.querySelector('[data-preview-member]').click();
  doc.getElementById('mrPreviewJoin').click();
  assert.deepEqual(calls.slice(1), [['profile', 11], ['join', 7]]);
  // Joined to it: the button only shows the voice view.
  state.activeVoiceChannel = { id: 7 };
  view.renderVoicePreview();
  assert.equal(doc.getElementById('mrPreviewJoin').textContent, 'Открыть голосовой канал');
  doc.getElementById('mrPreviewJoin').click();
  assert.deepEqual(calls.at(-1), ['view', 'voice']);
  view.renderVoicePreview();
  assert.equal(root.hidden, true);
});

test('an unchanged preview is not rebuilt, so focus on its button survives the layout\'s re-renders', () => {
  const { doc, state, view } = setup();
  state.contentView = 'voice-preview';
  state.previewVoiceChannelId = 7;
  view.renderVoicePreview();
  const button = doc.getElementById('mrPreviewJoin');
  view.renderVoicePreview();
  assert.equal(doc.getElementById('mrPreviewJoin'), button);
  state.social.guilds[0].members[1].voiceChannelId = 7;
  view.renderVoicePreview();
  assert.notEqual(doc.getElementById('mrPreviewJoin'), button);
  assert.equal(doc.getElementById('mrPreviewCount').textContent, '2');
});

test('the view, started without a binding it needs or with one of the wrong kind, throws naming exactly that one', () => {
  const full = setup().bindings;
  assertNamesMissing(assert, initVoiceUi, 'voice view', withoutEach(full, { extra: [['state', { ...full, state: null }]] }));
});
