// Participant cards of the voice view: the own card, one card per peer with its volume row, and the
// empty states of the participants area. Built with text nodes only: names come from other users.

export const VOLUME_MAX = 2;

function percent(value) {
  return `${Math.round(value * 100)}%`;
}

function el(doc, tag, className, textContent) {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (textContent !== undefined) node.textContent = textContent;
  return node;
}

/** The card element for a participant; `withVolume` adds the volume row of other participants. */
export function buildParticipantCard(doc, { elementId, userId, name, stateText, withVolume }) {
  const card = el(doc, 'article', 'participant');
  card.id = elementId;
  if (Number(userId) > 0) card.setAttribute('data-user-id', String(userId));
  const head = el(doc, 'div', 'participant-head');
  const avatar = el(doc, 'span', 'avatar');
  avatar.setAttribute('aria-hidden', 'true');
  const text = el(doc, 'div', 'participant-text');
  text.append(el(doc, 'span', 'participant-name', name), el(doc, 'span', 'participant-state', stateText));
  head.append(avatar, text);
  card.append(head);
  if (withVolume) {
    const row = el(doc, 'label', 'participant-volume');
    const mark = el(doc, 'span', 'peer-volume-mark', '🔉');
    mark.setAttribute('aria-hidden', 'true');
    const range = el(doc, 'input', 'peer-volume');
    Object.assign(range, { type: 'range', min: '0', max: String(VOLUME_MAX), step: '0.05', value: '1' });
    range.title = `Громкость пользователя: ${percent(1)}`;
    range.setAttribute('aria-label', range.title);
    const output = el(doc, 'output', 'peer-volume-value', percent(1));
    row.append(mark, range, output);
    card.append(row);
  }
  return card;
}

export function cardParts(card) {
  return {
    avatar: card?.querySelector('.avatar') || null,
    name: card?.querySelector('.participant-name') || null,
    state: card?.querySelector('.participant-state') || null,
    range: card?.querySelector('.peer-volume') || null,
    output: card?.querySelector('.peer-volume-value') || null,
  };
}

export function setCardText(card, part, value) {
  const node = cardParts(card)[part];
  if (node) node.textContent = value;
}

/** Shows a volume value (0..2) on the card's row and returns it clamped. */
export function showVolume(card, raw) {
  const value = Math.min(VOLUME_MAX, Math.max(0, Number(raw) || 0));
  const { range, output } = cardParts(card);
  if (range) {
    range.title = `Громкость пользователя: ${percent(value)}`;
    range.setAttribute('aria-label', range.title);
  }
  if (output) output.textContent = percent(value);
  return value;
}

/** Replaces the participants area with an empty state: a glyph and one line. */
export function renderEmptyParticipants(area, glyph, line) {
  if (!area) return;
  const doc = area.ownerDocument;
  const empty = el(doc, 'div', 'empty-state');
  const mark = el(doc, 'span', 'empty-state-glyph', glyph);
  mark.setAttribute('aria-hidden', 'true');
  empty.append(mark, el(doc, 'p', '', line));
  area.replaceChildren(empty);
}

const CARD_CONTROLS = 'input, button, a, label, select, output, textarea';

/** A click on a card outside its controls opens the profile of its account. */
export function wireCardClicks(area, openProfile) {
  area?.addEventListener('click', (event) => {
    const target = event.target;
    if (!target?.closest || target.closest(CARD_CONTROLS)) return;
    const card = target.closest('.participant[data-user-id]');
    const userId = Number(card?.getAttribute('data-user-id'));
    if (userId > 0) openProfile(userId);
  });
}
