// The modes a stored notification rule may hold besides a channel's `inherit`: shared by the stored
// settings, which check them on load, and the alert rules, which act on them.
export const STORED_RULE_MODES = Object.freeze(['all', 'mentions', 'mute']);
