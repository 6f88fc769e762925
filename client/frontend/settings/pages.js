// The settings window's pages and its search rules, free of the document so they can be tested
// as tables.

export const SETTINGS_PAGES = Object.freeze([
  Object.freeze({ key: 'voice', name: 'Голос и устройства', icon: 'headphones', description: 'Настройте микрофон и проверьте, как вас слышно.' }),
  Object.freeze({ key: 'screen', name: 'Трансляции', icon: 'monitor', description: 'Чёткая картинка и плавное движение.' }),
  Object.freeze({ key: 'notifications', name: 'Уведомления', icon: 'bell', description: 'Выберите звуки, которые не отвлекают от разговора.' }),
  Object.freeze({ key: 'appearance', name: 'Оформление', icon: 'sun', description: 'Сделайте пространство удобным для себя.' }),
  Object.freeze({ key: 'account', name: 'Аккаунт', icon: 'users', description: 'Ваш профиль и данные для общения с друзьями.' }),
  Object.freeze({ key: 'updates', name: 'Обновления', icon: 'info', description: 'Свежие возможности Murmelo.' }),
  Object.freeze({ key: 'admin', name: 'Администрирование', icon: 'settings', description: 'Управление аккаунтами пользователей.' }),
]);

export const DEFAULT_SETTINGS_PAGE = 'voice';

// Words a page is found by beyond its visible text.
export const EXTRA_SEARCH_WORDS = Object.freeze({ appearance: 'тема светлая темная' });

export const SEARCH_HEADING = 'Результаты поиска';

export function pageByKey(key) {
  return SETTINGS_PAGES.find((page) => page.key === key) || null;
}

/** Search text as compared: trimmed, lower-cased by Russian rules, "ё" read as "е". */
export function normalizeSearch(value) {
  return String(value ?? '').trim().toLocaleLowerCase('ru').replace(/ё/g, 'е');
}

/** True when every word of the normalised query occurs in the normalised haystack. */
export function matchesQuery(haystack, query) {
  const words = query.split(/\s+/).filter(Boolean);
  return words.every((word) => haystack.includes(word));
}

/** The heading's title and description for the current page or search. */
export function settingsHeading(activeKey, searchText) {
  const trimmed = String(searchText ?? '').trim();
  if (trimmed) return { title: SEARCH_HEADING, description: `Настройки по запросу «${trimmed}»` };
  const page = pageByKey(activeKey) || pageByKey(DEFAULT_SETTINGS_PAGE);
  return { title: page.name, description: page.description };
}

/**
 * Which sections and pages are shown.
 * @param {{page: string, text: string}[]} sections each section's page and raw search text
 * @param {{active: string, search: string, adminVisible: boolean, pagesWithButtons: string[]}} view
 * @returns {{active: string, sectionShown: boolean[], pageShown: Record<string, boolean>, empty: boolean}}
 */
export function settingsVisibility(sections, { active, search, adminVisible, pagesWithButtons }) {
  const available = new Set(pagesWithButtons.filter((key) => key !== 'admin' || adminVisible));
  let current = active;
  if (!available.has(current)) current = available.has(DEFAULT_SETTINGS_PAGE) ? DEFAULT_SETTINGS_PAGE : ([...available][0] || DEFAULT_SETTINGS_PAGE);
  const query = normalizeSearch(search);
  const sectionShown = sections.map((section) => {
    if (!available.has(section.page)) return false;
    if (!query) return section.page === current;
    const page = pageByKey(section.page);
    const haystack = normalizeSearch([page?.name, section.text, EXTRA_SEARCH_WORDS[section.page]].filter(Boolean).join(' '));
    return matchesQuery(haystack, query);
  });
  const pageShown = {};
  for (const key of available) pageShown[key] = sections.some((section, i) => section.page === key && sectionShown[i]);
  return { active: current, sectionShown, pageShown, empty: !sectionShown.some(Boolean) };
}

/** The next page button index for a key in the page list (wrapping), or -1 for other keys. */
export function pageListMove(key, index, count) {
  if (count <= 0) return -1;
  if (key === 'ArrowDown') return (index + 1) % count;
  if (key === 'ArrowUp') return (index - 1 + count) % count;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  return -1;
}
