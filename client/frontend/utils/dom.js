// Builds elements from plain values; text always goes in as text, never as markup.

/**
 * An element with attributes and children. `text` sets the text content and `className` the
 * class; every other key is an attribute.
 */
export function createElement(doc, tag, props = {}, children = []) {
  const el = doc.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'text') el.textContent = value;
    else if (key === 'className') el.className = value;
    else el.setAttribute(key, value);
  }
  el.append(...children);
  return el;
}
