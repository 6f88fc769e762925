// Watches preview cards: `onSeen` once, the first time a card enters the viewport, and `onLeave` when
// it leaves the document (history replaced or trimmed). A card that left is forgotten with its
// observers, so a long conversation never piles them up.

export function createCardWatch() {
  const cards = new Map();
  let mutations = null;

  function drop(card) {
    const entry = cards.get(card);
    cards.delete(card);
    entry.observer?.disconnect();
    if (!cards.size) {
      mutations?.disconnect();
      mutations = null;
    }
    entry.onLeave?.();
  }

  // Cards are built before their row is attached, so "left" means: was in the document, is no more.
  function sweep() {
    for (const [card, entry] of [...cards]) {
      if (card.isConnected) entry.connected = true;
      else if (entry.connected) drop(card);
    }
  }

  function watchSeen(card, onSeen) {
    const Observer = card.ownerDocument.defaultView?.IntersectionObserver;
    if (typeof Observer !== 'function') return null;
    const observer = new Observer((records) => {
      if (!records.some((record) => record.isIntersecting)) return;
      observer.disconnect();
      const entry = cards.get(card);
      if (entry) entry.observer = null;
      onSeen();
    });
    observer.observe(card);
    return observer;
  }

  function watchDocument(doc) {
    const Observer = doc.defaultView?.MutationObserver;
    if (mutations || typeof Observer !== 'function') return;
    mutations = new Observer(sweep);
    mutations.observe(doc, { childList: true, subtree: true });
  }

  return {
    watch(card, { onSeen, onLeave }) {
      cards.set(card, { observer: null, connected: card.isConnected, onLeave });
      cards.get(card).observer = watchSeen(card, onSeen);
      watchDocument(card.ownerDocument);
    },
    get size() { return cards.size; },
  };
}
