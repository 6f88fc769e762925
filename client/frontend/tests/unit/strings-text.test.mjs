import { test } from 'node:test';
import assert from 'node:assert/strict';
import { escapeHtml, initials } from '../../utils/strings.js';

test('escapeHtml replaces all five entities and stringifies anything', () => {
  const cases = [
    ['<b>"Tom" & \'Jerry\'</b>', '&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;'],
    ['&amp;', '&amp;amp;'],
    ['<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
    ['Привет, мир', 'Привет, мир'],
    [42, '42'],
    [null, ''],
    [undefined, ''],
    ['', ''],
  ];
  for (const [input, expected] of cases) assert.equal(escapeHtml(input), expected, String(input));
});

test('initials take the first letter of the first two words, upper-cased', () => {
  const cases = [
    ['анна петрова', 'АП'],
    ['Anna', 'A'],
    ['  lead   with   spaces  ', 'LW'],
    ['one two three', 'OT'],
    ['\tтаб\nперевод', 'ТП'],
    ['😀 smile', '😀S'],
    ['', '?'],
    ['   ', '?'],
    [null, '?'],
  ];
  for (const [input, expected] of cases) assert.equal(initials(input), expected, JSON.stringify(input));
});
