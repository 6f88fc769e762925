// What a rendered message row gets from the guild side: for now the action bar with the reply action,
// in ordinary conversations only. Reactions and deletion join the same bar here.

import { requireBindings } from '../utils/bindings.js';

const NEEDS = Object.freeze({ isOrdinaryChat: 'function', beginReply: 'function', addMessageActions: 'function' });

function hasMessageId(record) {
  const id = Number(record?.id);
  return Number.isSafeInteger(id) && id > 0;
}

/** The row decorator; throws a TypeError naming any missing binding. */
export function createMessageDecoration(bindings) {
  requireBindings('message decoration', bindings, NEEDS);
  return function decorateCommunityMessage(row, record) {
    if (!row || !hasMessageId(record) || !bindings.isOrdinaryChat()) return;
    bindings.addMessageActions(row, null, () => bindings.beginReply(record), null, null);
  };
}
