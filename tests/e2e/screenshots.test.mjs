// The shell at three window widths in both themes: screenshots for a human eye (saved under
// .test-output/screenshots) and the layout facts behind them (column widths, drawers, no overflow).
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { api, befriend, registerUser } from '../support/server.mjs';
import { startStack, signInPage, openFriendsPage, serverMissing } from './page-session.mjs';
import { waitForSettledStyles } from '../support/appearance.mjs';

const OUTPUT_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../.test-output/screenshots');

// Expected columns in a guild's voice view: [rail, sidebar, people] widths, null = not laid out.
const STEPS = [
  { width: 1600, rail: 80, sidebar: 264, people: 260 },
  { width: 1000, rail: 66, sidebar: 226, people: null },
  { width: 700, rail: 58, sidebar: null, people: null },
];

async function buildCircle(server) {
  const owner = await registerUser(server, { nickname: 'Хозяйка Кухни' });
  const friends = [];
  for (const nickname of ['Анна Петрова', 'Борис с очень длинным никнеймом']) {
    const friend = await registerUser(server, { nickname });
    await befriend(server, owner, friend);
    friends.push(friend);
  }
  return { owner, friends };
}

// The owner's guild with both friends in it, so the people panel has rows to lay out.
// A 404 here means the server binary predates guilds (a stale MURMELO_BUILD_DIR), never a todo.
async function buildGuild(server, { owner, friends }) {
  const created = await api(server, 'POST', '/api/guilds', { token: owner.token, body: { name: 'Кухня' } });
  assert.equal(created.status, 200, `create guild: ${created.text}`);
  const guildId = created.body.guild.id;
  for (const friend of friends) {
    const invited = await api(server, 'POST', `/api/guilds/${guildId}/invite`, { token: owner.token, body: { friendId: friend.user.id } });
    assert.equal(invited.status, 200, `invite ${friend.nickname}: ${invited.text}`);
    const social = await api(server, 'GET', '/api/social', { token: friend.token });
    const invite = social.body.guilds.invites.find((i) => i.name === 'Кухня');
    assert.ok(invite, `${friend.nickname} sees the invitation`);
    const answered = await api(server, 'POST', `/api/guild-invites/${invite.inviteId}/respond`, { token: friend.token, body: { accept: true } });
    assert.equal(answered.status, 200, `accept invitation: ${answered.text}`);
  }
  return { guildId, members: friends.length + 1 };
}

// Opens a guild's voice view the way the rail would (the rail's own module may not be there yet).
async function showGuild(page, guildId) {
  await page.evaluate(async (id) => {
    const { state } = await import('/core/shared.js');
    const { operations } = await import('/core/operations.js');
    state.activeGuildId = id;
    operations.setContentView('voice');
  }, guildId);
  await page.waitForFunction(() => document.body.dataset.contentView === 'voice');
  await waitForSettledStyles(page);
}

function layoutFacts(page) {
  return page.evaluate(() => {
    const box = (selector) => {
      const el = document.querySelector(selector);
      if (!el) return null;
      const style = getComputedStyle(el);
      if (style.display === 'none' || el.closest('[hidden]')) return null;
      const r = el.getBoundingClientRect();
      return { left: Math.round(r.left), right: Math.round(r.right), width: Math.round(r.width), height: Math.round(r.height) };
    };
    const overflowing = [...document.querySelectorAll('#appShell *')]
      .filter((el) => {
        const r = el.getBoundingClientRect();
        return r.width > 0 && r.height > 0 && getComputedStyle(el).position !== 'fixed' && r.right > innerWidth + 1;
      })
      .filter((el) => !el.closest('.mr-people-panel, .mr-sidebar') || getComputedStyle(el.closest('.mr-people-panel, .mr-sidebar')).position !== 'fixed')
      .map((el) => el.id || el.className);
    return {
      innerWidth,
      scrollWidth: document.documentElement.scrollWidth,
      rail: box('.mr-rail'),
      sidebar: box('#mrSidebar'),
      main: box('.mr-main'),
      people: box('#mrPeoplePanel'),
      members: box('#mrMembersButton'),
      openSidebar: box('#mrOpenSidebar'),
      overflowing: overflowing.slice(0, 5),
    };
  });
}

describe('shell at every width step', { skip: serverMissing }, () => {
  let stack;
  let circle;
  let guildReady; // made by the first guild test, so a failure there fails the guild tests, not the friends page
  before(async () => {
    fs.mkdirSync(OUTPUT_DIR, { recursive: true });
    stack = await startStack();
    circle = await buildCircle(stack.server);
  });
  after(async () => { await stack?.stop(); });

  // One signed-in page serves every step (in the host's engine every new page is a host start): each
  // step sets its width and theme and reloads onto the friends page. `errors()` are those of this step.
  let session;
  async function openAt(step, theme) {
    const viewport = { width: step.width, height: 860 };
    session ??= await signInPage(stack, circle.owner, { viewport });
    const { page, consoleErrors } = session;
    await page.setViewportSize(viewport);
    await page.evaluate((t) => localStorage.setItem('murmeloAppearance', JSON.stringify({ theme: t, compact: false })), theme);
    const mark = consoleErrors.length;
    await page.reload();
    await page.waitForSelector('#connectionStatus.online', { state: 'attached', timeout: 15000 });
    await openFriendsPage(page);
    await page.locator('#friendsList .friend-row').nth(1).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), theme);
    return { page, errors: () => consoleErrors.slice(mark).filter((e) => !/favicon|app-icon/.test(e)) };
  }

  for (const theme of ['dark', 'light']) {
    test(`${theme} theme: the friends page at every width, without a people column or overflow`, async () => {
      for (const step of STEPS) {
        const { page, errors } = await openAt(step, theme);
        const home = await layoutFacts(page);
        await page.screenshot({ path: path.join(OUTPUT_DIR, `${theme}-${step.width}-friends.png`) });
        assert.equal(home.people, null, `${step.width}px friends page has no people column`);
        assert.equal(home.members, null, 'no members button outside a guild');
        assert.ok(home.scrollWidth <= home.innerWidth, `${step.width}px: no page overflow`);
        assert.deepEqual(home.overflowing, []);
        assert.equal(home.main.right, step.width, 'the main panel reaches the right edge');
        assert.deepEqual(errors(), []);
      }
    });

    test(`${theme} theme: a guild's voice view at every width, with its columns and drawers`, async () => {
      guildReady ??= buildGuild(stack.server, circle);
      const { guildId, members } = await guildReady;
      for (const step of STEPS) {
        const { page, errors } = await openAt(step, theme);
        await showGuild(page, guildId);
        await page.locator('#rightGuildMembersList .people-member-row').nth(members - 1).waitFor({ state: 'attached' });
        const guild = await layoutFacts(page);
        await page.screenshot({ path: path.join(OUTPUT_DIR, `${theme}-${step.width}-guild.png`) });
        assert.equal(guild.rail.width, step.rail, `${step.width}px rail`);
        assert.equal(guild.sidebar?.width ?? null, step.sidebar, `${step.width}px sidebar`);
        assert.equal(guild.people?.width ?? null, step.people, `${step.width}px people`);
        assert.ok(guild.scrollWidth <= guild.innerWidth, `${step.width}px: no page overflow`);
        assert.deepEqual(guild.overflowing, []);
        assert.ok(guild.main.width > 300, `${step.width}px main keeps room (${guild.main.width})`);
        assert.equal(Boolean(guild.openSidebar), step.width <= 740, 'the sidebar button exists only with the drawer');

        if (step.people === null) {
          // The members button opens the people drawer at the right edge, under the app bar.
          await page.click('#mrMembersButton');
          const drawer = await layoutFacts(page);
          assert.equal(drawer.people.width, 250);
          assert.equal(drawer.people.right, step.width);
          await page.screenshot({ path: path.join(OUTPUT_DIR, `${theme}-${step.width}-members-drawer.png`) });
          await page.click('#mrDrawerBackdrop', { position: { x: 20, y: 300 } });
          assert.equal((await layoutFacts(page)).people, null);
        } else {
          // Collapsing the fourth column gives its room to the main panel.
          await page.click('#mrMembersButton');
          const collapsed = await layoutFacts(page);
          assert.equal(collapsed.people, null);
          assert.equal(collapsed.main.right, step.width);
          await page.click('#mrMembersButton');
        }
        if (step.sidebar === null) {
          await page.click('#mrOpenSidebar');
          const drawer = await layoutFacts(page);
          assert.equal(drawer.sidebar.width, 250);
          assert.equal(drawer.sidebar.left, step.rail, 'opens right of the rail');
          await page.screenshot({ path: path.join(OUTPUT_DIR, `${theme}-${step.width}-sidebar-drawer.png`) });
          await page.keyboard.press('Escape');
          assert.equal((await layoutFacts(page)).sidebar, null);
        }
        assert.deepEqual(errors(), []);
      }
    });
  }
});
