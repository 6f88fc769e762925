// Lint settings for the page and the JavaScript test and benchmark code. The page runs in the web
// engine (browser globals, ES modules); everything else runs under Node, and the end-to-end tests
// also hand functions to the page, so they see both sets of globals.
import js from '@eslint/js';
import globals from 'globals';

const shared = {
  ...js.configs.recommended.rules,
  'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none' }],
  'no-var': 'error',
  'prefer-const': 'error',
  eqeqeq: ['error', 'always', { null: 'ignore' }],
  'no-implicit-globals': 'error',
  'no-shadow-restricted-names': 'error',
};

// Members the desktop host's engine, Chromium 102, lacks, with the version that brought each. A plugin
// that knows whole interfaces misses new static members such as AbortSignal.timeout, so the ones that
// tempt are listed by hand; runs in the host's engine remain the real check. findLast (97),
// structuredClone (98), Object.hasOwn (93), at() (92) and Atomics.waitAsync (87) are old enough.
const newerStaticMembers = [
  ['AbortSignal', 'timeout', 103], ['AbortSignal', 'any', 116],
  ['Object', 'groupBy', 117], ['Map', 'groupBy', 117],
  ['Promise', 'withResolvers', 119], ['Promise', 'try', 128],
  ['Array', 'fromAsync', 121],
  ['URL', 'canParse', 120], ['URL', 'parse', 126],
  ['Response', 'json', 105],
  ['RegExp', 'escape', 136], ['Error', 'isError', 134],
];
const newerMethods = [
  ['toSorted', 110], ['toReversed', 110], ['toSpliced', 110], ['with', 110],
  ['union', 122], ['intersection', 122], ['difference', 122], ['symmetricDifference', 122],
  ['isSubsetOf', 122], ['isSupersetOf', 122], ['isDisjointFrom', 122],
  ['isWellFormed', 111], ['toWellFormed', 111],
  ['transfer', 114], ['transferToFixedLength', 114],
  ['checkVisibility', 105], ['showPopover', 114], ['hidePopover', 114], ['togglePopover', 114],
  ['startViewTransition', 111],
  ['toArray', 122],
];
const tooNew = (what, since) => `${what} arrived in Chromium ${since}; the host's engine is Chromium 102.`;
const engineGuard = {
  'no-restricted-properties': ['error',
    ...newerStaticMembers.map(([object, property, since]) => ({ object, property, message: tooNew(`${object}.${property}`, since) })),
    ...newerMethods.map(([property, since]) => ({ property, message: tooNew(`.${property}()`, since) })),
  ],
  'no-restricted-syntax': ['error',
    // The same static members reached through window, self or globalThis.
    ...newerStaticMembers.map(([object, property, since]) => ({
      selector: `MemberExpression[object.property.name='${object}'][property.name='${property}']`,
      message: tooNew(`${object}.${property}`, since),
    })),
    {
      // Iterator helpers on a collection's iterator; Object.entries() and friends return arrays.
      selector: "CallExpression[callee.property.name=/^(map|filter|take|drop|flatMap|reduce|forEach|some|every|find)$/][callee.object.type='CallExpression'][callee.object.callee.property.name=/^(values|keys|entries)$/]:not([callee.object.callee.object.name='Object'])",
      message: tooNew('Iterator helpers', 122) + ' Spread the iterator into an array first.',
    },
    {
      selector: "ForOfStatement[await=true][right.property.name='body']",
      message: tooNew('Async iteration of a ReadableStream', 124) + ' Read it with getReader().',
    },
  ],
};

export default [
  { ignores: ['client/frontend/vendor/**', '**/node_modules/**', 'build/**', '.test-output/**'] },
  {
    files: ['client/frontend/**/*.js'],
    // ES2022 is the newest syntax Chromium 102 parses in full; the parser refuses anything later.
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: { ...globals.browser } },
    rules: {
      ...shared,
      ...engineGuard,
      // A reader meets no function longer than a screen: a module's init is named parts, not one closure.
      'max-lines-per-function': ['error', { max: 80, skipBlankLines: true, skipComments: true }],
    },
  },
  {
    files: [
      'client/frontend/tests/**/*.mjs', 'tests/**/*.mjs', 'bench/**/*.mjs',
      'client/host/tests/**/*.mjs', 'server/tests/**/*.mjs',
    ],
    languageOptions: { ecmaVersion: 2024, sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
    rules: {
      ...shared,
      // Tests name what they receive even when they use only part of it, and drop fields by rest.
      'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none', ignoreRestSiblings: true }],
    },
  },
];
