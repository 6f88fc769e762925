// Style sheet checks for the page. The page runs in the desktop host's engine, Chromium 102, so a CSS
// feature that engine lacks fails here instead of quietly breaking the layout for users.
// The feature data reads column-gap as multi-column layout (partial in 102): grids write `gap: 0 10px`.
export default {
  plugins: ['stylelint-no-unsupported-browser-features'],
  ignoreFiles: ['client/frontend/vendor/**', '**/node_modules/**', 'build/**'],
  rules: {
    'plugin/no-unsupported-browser-features': [true, { browsers: ['chrome 102'], ignorePartialSupport: false }],
  },
};
