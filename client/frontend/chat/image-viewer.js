// The full-window picture viewer for chat pictures and profile avatars.

const ALT_TEXT = 'Фото из чата';

/**
 * `ui` holds imageViewer, imageViewerImg and closeImageViewer; `serverAssetUrl` makes a server path
 * loadable. Returns { openChatImage(source), closeChatImage() }.
 */
export function createImageViewer({ ui, serverAssetUrl }) {
  function openChatImage(source) {
    const src = serverAssetUrl(typeof source === 'string' ? source : '');
    if (!src || !ui.imageViewer || !ui.imageViewerImg) return;
    ui.imageViewerImg.alt = ALT_TEXT;
    ui.imageViewerImg.src = src;
    ui.imageViewer.hidden = false;
  }

  function closeChatImage() {
    if (ui.imageViewer) ui.imageViewer.hidden = true;
    ui.imageViewerImg?.removeAttribute('src');
  }

  ui.closeImageViewer?.addEventListener('click', closeChatImage);
  // Only the backdrop itself: a click on the picture or a tool keeps the viewer open.
  ui.imageViewer?.addEventListener('click', (event) => {
    if (event.target === ui.imageViewer) closeChatImage();
  });
  return { openChatImage, closeChatImage };
}
