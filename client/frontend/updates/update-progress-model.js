// The update dialog's progress area as data: what the host's download events (Started, Progress,
// Finished) make of it. No document here, so the event rules are tested as tables.

export const PROGRESS_CONNECTING = 'Подключаюсь к серверу обновлений…';
export const PROGRESS_DOWNLOADING = 'Скачиваю обновление…';
export const PROGRESS_VERIFYING = 'Проверяю подпись и запускаю установку…';
export const PROGRESS_IDLE = 'Подготовка обновления…';

/** The progress area when an installation starts: no length known yet, so indeterminate. */
export function connectingProgress() {
  return Object.freeze({ downloaded: 0, contentLength: 0, indeterminate: true, text: PROGRESS_CONNECTING, percent: '', bar: 0 });
}

/** The progress area at rest (hidden, nothing downloaded). */
export function idleProgress() {
  return Object.freeze({ downloaded: 0, contentLength: 0, indeterminate: false, text: PROGRESS_IDLE, percent: '', bar: 0 });
}

function nonNegative(value) {
  const number = Number(value);
  return Number.isFinite(number) && number > 0 ? number : 0;
}

function started(progress, data) {
  const contentLength = nonNegative(data?.contentLength);
  return { ...progress, downloaded: 0, contentLength, text: PROGRESS_DOWNLOADING, indeterminate: !(contentLength > 0) };
}

function advanced(progress, data) {
  const downloaded = progress.downloaded + nonNegative(data?.chunkLength);
  if (!(progress.contentLength > 0)) return { ...progress, downloaded };
  const percent = Math.min(100, Math.max(0, Math.round((downloaded * 100) / progress.contentLength)));
  return { ...progress, downloaded, percent: `${percent}%`, bar: percent };
}

function finished(progress) {
  return { ...progress, indeterminate: false, bar: 100, percent: '100%', text: PROGRESS_VERIFYING };
}

const HANDLERS = Object.freeze({ Started: started, Progress: advanced, Finished: finished });

/**
 * The progress after one channel message ({ event, data }). Messages without a known `event` change
 * nothing.
 */
export function applyDownloadEvent(progress, message) {
  const handler = message && typeof message === 'object' && Object.hasOwn(HANDLERS, message.event)
    ? HANDLERS[message.event]
    : null;
  return handler ? Object.freeze(handler(progress, message.data)) : progress;
}
