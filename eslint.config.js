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

export default [
  { ignores: ['client/frontend/vendor/**', '**/node_modules/**', 'build/**', '.test-output/**'] },
  {
    files: ['client/frontend/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: { ...globals.browser } },
    rules: shared,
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
