// A strict reader of the Prometheus text exposition format (0.0.4), for tests: it throws on anything a
// scraper could misread instead of skipping it.

const NAME = /^[a-zA-Z_:][a-zA-Z0-9_:]*$/;
const LABEL_NAME = /^[a-zA-Z_][a-zA-Z0-9_]*$/;
const TYPES = new Set(['counter', 'gauge', 'histogram', 'summary', 'untyped']);
const SUFFIXES = { histogram: ['_bucket', '_sum', '_count'], summary: ['_sum', '_count'] };

function parseNumber(text, where) {
  if (text === '+Inf') return Infinity;
  if (text === '-Inf') return -Infinity;
  if (text === 'NaN') return NaN;
  if (!/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(text)) throw new Error(`${where}: not a number: ${text}`);
  return Number(text);
}

// Reads `{a="x",b="y"}` from position `at`; returns the labels and the position after the brace.
function parseLabels(line, at, where) {
  const labels = {};
  let i = at + 1;
  while (line[i] !== '}') {
    const eq = line.indexOf('=', i);
    if (eq < 0) throw new Error(`${where}: label without '='`);
    const name = line.slice(i, eq);
    if (!LABEL_NAME.test(name)) throw new Error(`${where}: bad label name ${JSON.stringify(name)}`);
    if (name in labels) throw new Error(`${where}: label ${name} twice`);
    if (line[eq + 1] !== '"') throw new Error(`${where}: label ${name} is not quoted`);
    let value = '';
    let j = eq + 2;
    for (;;) {
      if (j >= line.length) throw new Error(`${where}: unterminated label value`);
      const c = line[j];
      if (c === '"') break;
      if (c === '\\') {
        const next = line[j + 1];
        if (next === '\\') value += '\\';
        else if (next === '"') value += '"';
        else if (next === 'n') value += '\n';
        else throw new Error(`${where}: bad escape \\${next} in label ${name}`);
        j += 2;
      } else {
        value += c;
        j += 1;
      }
    }
    labels[name] = value;
    i = j + 1;
    if (line[i] === ',') i += 1;
    else if (line[i] !== '}') throw new Error(`${where}: expected ',' or '}' after label ${name}`);
  }
  return { labels, end: i + 1 };
}

function familyOf(sampleName, families) {
  if (families.has(sampleName)) return families.get(sampleName);
  for (const [name, family] of families) {
    for (const suffix of SUFFIXES[family.type] || []) if (sampleName === name + suffix) return family;
  }
  return null;
}

const seriesKey = (labels, without) => JSON.stringify(Object.entries(labels).filter(([k]) => k !== without).sort());

function checkHistogram(family) {
  const groups = new Map();
  for (const sample of family.samples) {
    const key = seriesKey(sample.labels, 'le');
    if (!groups.has(key)) groups.set(key, { buckets: [], sum: undefined, count: undefined });
    const group = groups.get(key);
    if (sample.name.endsWith('_bucket')) {
      if (!('le' in sample.labels)) throw new Error(`${family.name}: bucket without le`);
      group.buckets.push({ le: parseNumber(sample.labels.le, family.name), value: sample.value });
    } else if (sample.name.endsWith('_sum')) group.sum = sample.value;
    else if (sample.name.endsWith('_count')) group.count = sample.value;
    else throw new Error(`${family.name}: plain sample in a histogram`);
  }
  for (const [key, group] of groups) {
    const where = `${family.name}${key}`;
    if (group.sum === undefined || group.count === undefined) throw new Error(`${where}: no _sum or _count`);
    const { buckets } = group;
    if (!buckets.length || buckets[buckets.length - 1].le !== Infinity) throw new Error(`${where}: no +Inf bucket`);
    for (let i = 1; i < buckets.length; i += 1) {
      if (!(buckets[i].le > buckets[i - 1].le)) throw new Error(`${where}: buckets not in ascending le`);
      if (buckets[i].value < buckets[i - 1].value) throw new Error(`${where}: buckets not cumulative`);
    }
    if (buckets[buckets.length - 1].value !== group.count) throw new Error(`${where}: +Inf bucket differs from _count`);
  }
}

/** Parses an exposition; returns Map(name -> {name, type, help, samples: [{name, labels, value}]}). */
export function parsePrometheusText(text) {
  if (text !== '' && !text.endsWith('\n')) throw new Error('exposition does not end with a newline');
  const families = new Map();
  const seen = new Set();
  let current = null;
  const closed = new Set();
  const lines = text.split('\n').slice(0, -1);
  lines.forEach((line, index) => {
    const where = `line ${index + 1}`;
    if (line === '') return;  // the format ignores empty lines
    const meta = /^# (HELP|TYPE) (\S+) ?(.*)$/.exec(line);
    if (meta) {
      const [, kind, name, rest] = meta;
      if (!NAME.test(name)) throw new Error(`${where}: bad metric name ${name}`);
      if (closed.has(name)) throw new Error(`${where}: family ${name} appears twice`);
      if (current && current.name !== name) closed.add(current.name);
      let family = families.get(name);
      if (!family) {
        family = { name, type: 'untyped', help: undefined, samples: [], typed: false };
        families.set(name, family);
      }
      if (kind === 'TYPE') {
        if (family.typed) throw new Error(`${where}: second TYPE for ${name}`);
        if (family.samples.length) throw new Error(`${where}: TYPE after samples of ${name}`);
        if (!TYPES.has(rest)) throw new Error(`${where}: unknown type ${rest}`);
        family.type = rest;
        family.typed = true;
      } else {
        if (family.help !== undefined) throw new Error(`${where}: second HELP for ${name}`);
        if (/\\[^\\n]/.test(rest.replace(/\\\\/g, ''))) throw new Error(`${where}: bad escape in HELP`);
        family.help = rest;
      }
      current = family;
      return;
    }
    if (line.startsWith('#')) return;  // a plain comment
    const nameEnd = line.search(/[{ ]/);
    if (nameEnd <= 0) throw new Error(`${where}: no sample name`);
    const name = line.slice(0, nameEnd);
    if (!NAME.test(name)) throw new Error(`${where}: bad sample name ${name}`);
    let labels = {};
    let rest = line.slice(nameEnd);
    if (rest.startsWith('{')) {
      const parsed = parseLabels(line, nameEnd, where);
      labels = parsed.labels;
      rest = line.slice(parsed.end);
    }
    const fields = rest.split(' ');
    if (fields[0] !== '' || fields.length < 2 || fields.length > 3) throw new Error(`${where}: expected " value [timestamp]"`);
    const value = parseNumber(fields[1], where);
    if (fields.length === 3 && !/^-?\d+$/.test(fields[2])) throw new Error(`${where}: bad timestamp`);
    let family = familyOf(name, families);
    if (!family) {
      family = { name, type: 'untyped', help: undefined, samples: [], typed: false };
      families.set(name, family);
      if (current) closed.add(current.name);
      current = family;
    }
    if (closed.has(family.name) || current !== family) {
      throw new Error(`${where}: sample of ${family.name} outside its family's group`);
    }
    const key = name + seriesKey(labels);
    if (seen.has(key)) throw new Error(`${where}: series ${key} twice`);
    seen.add(key);
    if (family.type === 'counter' && !(value >= 0)) throw new Error(`${where}: counter ${name} is ${value}`);
    family.samples.push({ name, labels, value });
  });
  for (const family of families.values()) {
    if (family.type === 'histogram') checkHistogram(family);
    delete family.typed;
  }
  return families;
}

/** The value of one series (0 when the exposition leaves it out, as it does for counters never moved). */
export function sampleValue(families, name, labels = {}) {
  const wanted = seriesKey(labels);
  for (const family of families.values()) {
    const hit = family.samples.find((s) => s.name === name && seriesKey(s.labels) === wanted);
    if (hit) return hit.value;
  }
  return 0;
}
