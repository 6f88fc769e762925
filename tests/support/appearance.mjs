// The page's theme switched as its settings switch it, and the wait until the colours are in place.

/**
 * Waits until every transition and finite animation of the page has ended: colours read in the middle
 * of a fade are neither the old nor the new ones. Endless animations (a spinner) do not count.
 */
export async function waitForSettledStyles(page, timeout = 5000) {
  await page.waitForFunction(() => document.getAnimations()
    .every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity), null, { timeout });
}

/** Switches the page to the `dark` or `light` theme and waits until its colours have settled. */
export async function setTheme(page, theme) {
  await page.evaluate((name) => import('/modern-ui.js')
    .then(({ applyAppearance, currentAppearance }) => applyAppearance({ ...currentAppearance(), theme: name })), theme);
  await page.waitForFunction((name) => document.documentElement.getAttribute('data-theme') === name, theme);
  await waitForSettledStyles(page);
}
