// Starts link previews and the picture viewer and provides their operations: video cards on message
// rows, the context that ends a playing video, and opening and closing the viewer.

import { state, ui, toast } from '../core/shared.js';
import { provideOperations } from '../core/operations.js';
import { apiRequest, serverAssetUrl } from '../core/api.js';
import { appendYouTubePreview, isOrdinaryConversation, syncYouTubeContext } from '../youtube-preview.js';
import { initImageZoom } from '../image-zoom.js';
import { openExternalUrl } from './chat-links.js';
import { createImageViewer } from './image-viewer.js';

const openLink = (url) => openExternalUrl(url, { toast });

// Rendered rows get their card only in ordinary conversations.
function previewRow(row, record) {
  if (!isOrdinaryConversation(state)) return;
  const body = row?.querySelector?.('.chat-body');
  if (!body) return;
  appendYouTubePreview(body, body.querySelector(':scope > .chat-text'), record, (path) => apiRequest(path), openLink);
}

let started = false;

export function initLinkPreviews() {
  if (started) return;
  started = true;
  const viewer = createImageViewer({ ui, serverAssetUrl });
  if (ui.imageViewer && ui.imageViewerImg) initImageZoom(ui.imageViewer, ui.imageViewerImg);
  provideOperations({
    appendYouTubePreview: previewRow,
    syncYouTubeContext,
    openChatImage: viewer.openChatImage,
    closeChatImage: viewer.closeChatImage,
  });
}
