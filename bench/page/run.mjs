// Page benchmark, run on demand:
//   node bench/page/run.mjs [--friends 200] [--guilds 20] [--members 50] [--runs 40]
// Loads the real page in headless Chromium (no server) and times, as medians:
//   - renderSocial on the friends page and in a guild's view (people panel filled),
//   - a full snapshot reload as after a social-refresh push (JSON parse, snapshot, checks, render),
//   - a baseline in the same page: the same rows built with plain createElement/textContent,
// and prints each figure with its ratio to the baseline. The render aims at under 16 ms (one frame).
import { parseArgs } from 'node:util';
import { startPageServer } from '../../tests/support/page-server.mjs';
import { launchBrowser, newContextPage, closeAll } from '../../tests/support/browser.mjs';

const { values: opts } = parseArgs({
  options: {
    friends: { type: 'string', default: '200' },
    guilds: { type: 'string', default: '20' },
    members: { type: 'string', default: '50' },
    runs: { type: 'string', default: '40' },
  },
});
const SIZE = { friends: Number(opts.friends), guilds: Number(opts.guilds), members: Number(opts.members), runs: Number(opts.runs) };

// Runs inside the page.
async function measure(size) {
  const { state, ui, initUi, createInitialState } = await import('/core/shared.js');
  const { initSocial } = await import('/shell/social.js');
  const { initModernUI, renderModernUI } = await import('/modern-ui.js');
  const { LAYOUT_HOOKS, LAYOUT_ACTIONS } = await import('/shell/context.js');
  initUi(document);
  ui.appShell.hidden = false;
  ui.authScreen.hidden = true;
  Object.assign(state, createInitialState({}));
  state.authenticated = true;
  state.sessionToken = 'bench';

  const activities = [['playing', 'Factorio'], ['listening', 'джаз'], ['watching', 'сериал'], ['custom', 'на паре'], ['', '']];
  const person = (id, extra = {}) => {
    const [activityType, activityText] = activities[id % activities.length];
    return {
      id, nickname: `Пользователь ${id} ${'с длинным ником'.slice(0, id % 16)}`, friendCode: String(100000 + id),
      avatar: '', online: id % 3 !== 0, activityType, activityText, isBot: false, botKind: '', ...extra,
    };
  };
  const reply = {
    friendCode: '100000',
    friends: {
      friends: Array.from({ length: size.friends }, (_, i) => person(i + 1)),
      incoming: Array.from({ length: 5 }, (_, i) => ({ requestId: i + 1, nickname: `Гость ${i}`, friendCode: String(200000 + i) })),
      outgoing: Array.from({ length: 3 }, (_, i) => ({ nickname: `Ждун ${i}`, friendCode: String(300000 + i) })),
    },
    conversations: [],
    guilds: {
      guilds: Array.from({ length: size.guilds }, (_, g) => ({
        id: g + 1, name: `Сервер ${g + 1}`, icon: '', ownerId: 1000 + g * size.members, isOwner: g === 0, isAdmin: false,
        myRole: g === 0 ? 'owner' : 'member',
        channels: [{ id: g * 10 + 1, kind: 'text', name: 'общий' }, { id: g * 10 + 2, kind: 'voice', name: 'Голос', canConnect: true }],
        members: Array.from({ length: size.members }, (_, m) => ({ ...person(1000 + g * size.members + m), role: m === 1 ? 'admin' : 'member' })),
      })),
      invites: [], canCreate: true, ownedCount: 1, createLimit: 5,
    },
  };
  const replyText = JSON.stringify(reply);
  let nextReply = replyText;

  // Only the layout is drawn; the other features are not started here.
  const idle = () => {};
  const social = initSocial({
    state, ui, toast: idle, apiRequest: async () => JSON.parse(nextReply),
    applyAccount: idle, handleExpiredSession: idle, send: idle, closeConversation: idle, openDm: idle, openProfile: idle,
    renderCommunity: idle, renderNotificationRuleButtons: idle, decorateMembers: idle, passSocialPush: idle,
    renderLayout: () => renderModernUI(state),
    selectGuild: (id) => { state.activeGuildId = Number(id) || 0; },
  });
  const idleEach = (names) => Object.fromEntries(names.map((name) => [name, () => {}]));
  initModernUI({ state, ui, document, storage: null, hooks: idleEach(LAYOUT_HOOKS), actions: idleEach(LAYOUT_ACTIONS) });
  await social.refreshSocial(true);

  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };
  // Baseline: the same friend, request and member rows with plain DOM calls and no logic.
  const baseHost = document.createElement('div');
  document.querySelector('.mr-main').append(baseHost);
  const members = reply.guilds.guilds[0].members;
  const baseline = () => {
    const fragment = document.createDocumentFragment();
    for (const record of [...reply.friends.friends, ...reply.friends.incoming, ...members]) {
      const row = document.createElement('div');
      const name = document.createElement('span');
      name.textContent = record.nickname;
      const code = document.createElement('span');
      code.textContent = `#${record.friendCode}`;
      row.append(name, code);
      fragment.append(row);
    }
    baseHost.replaceChildren(fragment);
  };
  const once = async (fn) => {
    const start = performance.now();
    await fn();
    void document.body.offsetHeight;
    return performance.now() - start;
  };
  // Layout is forced after each run so the figure includes style and layout, not just DOM building.
  // Each run is paired with a baseline run right after it, so a busy machine slows both alike and
  // the ratio (median of the pairs' ratios) stays meaningful.
  const time = async (fn) => {
    const samples = [];
    const bases = [];
    const ratios = [];
    for (let i = 0; i < size.runs + 5; i += 1) {
      const ms = await once(fn);
      await new Promise((r) => setTimeout(r, 0));
      const base = await once(baseline);
      await new Promise((r) => setTimeout(r, 0));
      if (i < 5) continue;
      samples.push(ms);
      bases.push(base);
      ratios.push(ms / base);
    }
    return { ms: median(samples), baseline: median(bases), ratio: median(ratios) };
  };

  // Two kinds of change between runs: every row differs (a cold, full render), or one friend's and
  // one member's presence flips (the usual social-refresh).
  let flip = 0;
  const everyRowChanges = () => {
    flip += 1;
    for (const f of state.social.friends) f.nickname = `${f.nickname.replace(/ ·\d+$/, '')} ·${flip}`;
    for (const m of state.social.guilds[0].members) m.nickname = `${m.nickname.replace(/ ·\d+$/, '')} ·${flip}`;
  };
  const onePresenceFlips = () => {
    flip += 1;
    const f = state.social.friends[flip % state.social.friends.length];
    f.online = !f.online;
    const m = state.social.guilds[0].members[flip % state.social.guilds[0].members.length];
    m.online = !m.online;
  };
  const results = {};
  const views = {
    friendsPage: () => {
      state.contentView = 'friends';
      document.body.setAttribute('data-content-view', 'friends');
    },
    guildView: () => {
      state.contentView = 'voice';
      state.activeGuildId = 1;
      document.body.setAttribute('data-content-view', 'voice');
    },
  };
  for (const [view, enter] of Object.entries(views)) {
    enter();
    results[`${view}Full`] = await time(() => { everyRowChanges(); social.renderSocial(); });
    results[`${view}Presence`] = await time(() => { onePresenceFlips(); social.renderSocial(); });
    if (view === 'guildView') results.members = document.querySelectorAll('#rightGuildMembersList .people-member-row').length;
  }
  // A push: the reply differs from the shown snapshot in one friend's presence.
  views.friendsPage();
  let pushes = 0;
  results.reloadAfterPush = await time(() => {
    pushes += 1;
    const next = JSON.parse(replyText);
    next.friends.friends[pushes % next.friends.friends.length].online = pushes % 2 === 0;
    nextReply = JSON.stringify(next);
    return social.refreshSocial(true);
  });

  baseHost.remove();
  results.rows = {
    friends: document.querySelectorAll('#friendsList .friend-row').length,
    members: results.members,
    conversations: document.querySelectorAll('#mrConversations .mr-conversation').length,
  };
  return results;
}

const pageServer = await startPageServer({});
try {
  const browser = await launchBrowser();
  const { page, consoleErrors } = await newContextPage(browser, { viewport: { width: 1600, height: 900 } });
  await page.goto(`${pageServer.url}/index.html`);
  await page.waitForFunction(() => document.documentElement.classList.contains('startup-ready'), null, { timeout: 15000 });
  const r = await page.evaluate(measure, SIZE);
  const fmt = (f) => `${f.ms.toFixed(2).padStart(7)} ms   ×${f.ratio.toFixed(2)} baseline (${f.baseline.toFixed(2)} ms beside it)`;
  console.log(`Page social render — ${SIZE.friends} friends, ${SIZE.guilds} guilds × ${SIZE.members} members, median of ${SIZE.runs} runs`);
  console.log(`  rows drawn: ${r.rows.friends} friends, ${r.rows.members} members, ${r.rows.conversations} conversations`);
  console.log(`  renderSocial, friends page, every row new      ${fmt(r.friendsPageFull)}`);
  console.log(`  renderSocial, friends page, one presence flip  ${fmt(r.friendsPagePresence)}`);
  console.log(`  renderSocial, guild view, every row new        ${fmt(r.guildViewFull)}`);
  console.log(`  renderSocial, guild view, one presence flip    ${fmt(r.guildViewPresence)}`);
  console.log(`  full reload after a social-refresh push        ${fmt(r.reloadAfterPush)}`);
  const usual = Math.max(r.friendsPagePresence.ms, r.guildViewPresence.ms);
  const cold = Math.max(r.friendsPageFull.ms, r.guildViewFull.ms);
  console.log(`  render target < 16 ms: usual update ${usual < 16 ? 'met' : 'NOT met'} (${usual.toFixed(2)} ms), every row new ${cold < 16 ? 'met' : 'NOT met'} (${cold.toFixed(2)} ms)`);
  console.log(`  machine load (1 min): ${(await import('node:os')).loadavg()[0].toFixed(1)}`);
  if (consoleErrors.length) console.log('  page errors:', consoleErrors.slice(0, 3));
} finally {
  await closeAll();
  await pageServer.close();
}
