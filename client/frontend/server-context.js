// Which guild, if any, the centre of the window is about right now.
// The friends page, direct messages and the global feed never count as a guild,
// whatever guild was last picked in the rail.

export const CONTENT_VIEWS = Object.freeze(['friends', 'text', 'voice', 'voice-preview', 'feed', 'publications']);

export function normalizeContentView(mode) {
  return CONTENT_VIEWS.includes(mode) ? mode : 'friends';
}

export function isServerContext(state) {
  const view = state?.contentView;
  if (view === 'text') return state?.activeChat?.kind === 'guild-text';
  return view === 'voice' || view === 'voice-preview' || view === 'publications';
}

export function serverContextGuild(state) {
  if (!isServerContext(state)) return null;
  const guildId = state.contentView === 'text' ? Number(state.activeChat?.guildId) : Number(state.activeGuildId);
  if (!guildId) return null;
  const guilds = Array.isArray(state.social?.guilds) ? state.social.guilds : [];
  return guilds.find((guild) => Number(guild?.id) === guildId) || null;
}
