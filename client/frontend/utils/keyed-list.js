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
  if (sameKeys(container, previous, rows)) return updateChangedRows(container, previous, rows);
  return renderAll(container, rows);
}

function renderAll(container, rows) {
  container.innerHTML = rows.map((row) => row.html).join('');
  const elements = Array.from(container.children);
  if (elements.length === rows.length) {
    lastRendered.set(container, rows.map((row, i) => ({ key: row.key, html: row.html, element: elements[i] })));
  } else {
    lastRendered.delete(container);
  }
  return rows.length;
}

// Same keys in the same order: only rows whose markup changed are rebuilt, their markup parsed in
// one piece (one parse per row dominates the time when many rows change). When every row changed,
// parsing straight into the list is cheapest.
function updateChangedRows(container, previous, rows) {
  const changed = [];
  for (let i = 0; i < rows.length; i += 1) if (previous[i].html !== rows[i].html) changed.push(i);
  if (!changed.length) return 0;
  if (changed.length === rows.length) return renderAll(container, rows);
  // A detached element of the same document: a template's content would belong to another
  // document, and adopting every row into this one costs as much again.
  const holder = container.ownerDocument.createElement(container.tagName);
  holder.innerHTML = changed.map((i) => rows[i].html).join('');
  const fresh = Array.from(holder.children);
  // A row's markup that is not exactly one element cannot be matched up: render everything.
  if (fresh.length !== changed.length) return renderAll(container, rows);
  const next = previous.slice();
  changed.forEach((index, k) => {
    previous[index].element.replaceWith(fresh[k]);
    next[index] = { key: rows[index].key, html: rows[index].html, element: fresh[k] };
  });
  lastRendered.set(container, next);
  return changed.length;
}

/** Replaces the container's content with a note (and forgets the rows). */
export function renderNote(container, html) {
  if (!container) return;
  lastRendered.delete(container);
  container.innerHTML = html;
}
