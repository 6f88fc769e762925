// Re-renders a list of rows given as markup, touching only the rows whose markup changed.
// A social reload usually flips one presence dot among hundreds of rows; rebuilding them all
// costs a full style and layout pass of the list.

const lastRendered = new WeakMap();

function sameKeys(container, previous, rows) {
  if (!previous || previous.length !== rows.length || container.children.length !== rows.length) return false;
  for (let i = 0; i < rows.length; i += 1) {
    if (previous[i].key !== rows[i].key) return false;
    if (container.children[i] !== previous[i].element) return false;
  }
  return true;
}

/**
 * rows: [{ key, html }], each html one element. Other content of the container (an empty note)
 * is replaced by a full render. Returns the number of rows (re)built.
 */
export function renderKeyedRows(container, rows) {
  if (!container) return 0;
  const previous = lastRendered.get(container);
  if (sameKeys(container, previous, rows)) {
    let rebuilt = 0;
    const template = container.ownerDocument.createElement('template');
    const next = rows.map((row, i) => {
      const old = previous[i];
      if (old.html === row.html) return old;
      template.innerHTML = row.html;
      const element = template.content.firstElementChild;
      old.element.replaceWith(element);
      rebuilt += 1;
      return { key: row.key, html: row.html, element };
    });
    lastRendered.set(container, next);
    return rebuilt;
  }
  container.innerHTML = rows.map((row) => row.html).join('');
  const elements = Array.from(container.children);
  if (elements.length === rows.length) {
    lastRendered.set(container, rows.map((row, i) => ({ key: row.key, html: row.html, element: elements[i] })));
  } else {
    lastRendered.delete(container);
  }
  return rows.length;
}

/** Replaces the container's content with a note (and forgets the rows). */
export function renderNote(container, html) {
  if (!container) return;
  lastRendered.delete(container);
  container.innerHTML = html;
}
