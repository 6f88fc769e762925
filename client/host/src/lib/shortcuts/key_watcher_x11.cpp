/*
 * Watches X11 keys on a connection of its own. start connects, checks for XInput 2, builds a table
 * from key codes to PhysicalKey out of the server's keyboard map, selects raw key events on the
 * root window and hooks the socket to a QSocketNotifier. readEvents drains xcb's queue, passes
 * each raw key through the table to the listener, and reloads the table when the mapping changes.
 * stop undoes all of this and may run inside the listener.
 */
#include "shortcuts/key_watcher_x11.h"

#include "shortcuts/x11_key_names.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <span>

namespace murmelo {
namespace {

// Owns one reply or event that xcb allocated.
template <typename T>
struct XcbFree {
  // xcb allocates its replies and events with malloc, so they are released with free.
  void operator()(T* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, XcbFree<T>>;

}  // namespace

X11KeyWatcher::~X11KeyWatcher() { stop(); }

QString X11KeyWatcher::start(KeyListener listener) {
  // Starting again first drops any earlier connection, notifier and listener.
  stop();
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  // xcb_connect returns a connection object even on failure, so the error is checked here, and
  // stop then disconnects that object.
  if (xcb_connection_has_error(connection_)) {
    stop();
    return QStringLiteral("Нет соединения с X-сервером");
  }
  const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection_, &xcb_input_id);
  // Asks for version 2.2; the reply is null when the extension is absent or the request fails.
  XcbPtr<xcb_input_xi_query_version_reply_t> version(
      input && input->present
          ? xcb_input_xi_query_version_reply(connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr)
          : nullptr);
  if (!version || version->major_version < 2) {
    stop();
    return QStringLiteral("X-сервер не поддерживает XInput2");
  }
  // Raw events arrive as generic events tagged with this opcode, and readEvents filters on it.
  inputOpcode_ = input->major_opcode;
  if (!loadKeyboardMap()) {
    stop();
    return QStringLiteral("Не удалось прочитать раскладку клавиатуры X11");
  }

  const xcb_setup_t* setup = xcb_get_setup(connection_);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  // Walks to the screen xcb_connect reported; the rem check keeps the walk from running past the
  // list.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  // The request takes a mask header followed by mask_len 32-bit words; a single word holds both
  // raw key bits.
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t mask;
  } selection = {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                 XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
  // A checked request, so a refusal is seen here rather than as a later error event.
  XcbPtr<xcb_generic_error_t> error(xcb_request_check(
      connection_, xcb_input_xi_select_events_checked(connection_, screens.data->root, 1, &selection.head)));
  if (error) {
    stop();
    return QStringLiteral("X-сервер отказал в наблюдении за клавиатурой");
  }

  listener_ = std::move(listener);
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
  // The notifier is the context object, so this connection ends when the notifier is deleted.
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
  // Events may already wait in xcb's queue, where the socket will not signal them.
  readEvents();
  return {};
}

void X11KeyWatcher::stop() {
  // stop() may run inside the notifier's own signal.
  if (notifier_) {
    notifier_->setEnabled(false);
    // Disabling first stops further activations before the deferred delete takes effect.
    notifier_.release()->deleteLater();
  }
  listener_ = nullptr;
  keys_.clear();
  if (connection_) xcb_disconnect(connection_);
  connection_ = nullptr;
}

bool X11KeyWatcher::loadKeyboardMap() {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  firstKeycode_ = setup->min_keycode;
  // Key codes run from min to max inclusive: with 8 and 255 the count is 248, which fits the 8-bit
  // count the request takes.
  const int count = setup->max_keycode - setup->min_keycode + 1;
  XcbPtr<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, std::uint8_t(count)), nullptr));
  if (!map || map->keysyms_per_keycode == 0) return false;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  const int perCode = map->keysyms_per_keycode;
  keys_.clear();
  keys_.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    // Each key has perCode symbols; only the first two are passed (unshifted and shifted of the
    // first group), or one if the map has a single symbol per key.
    const std::span<const std::uint32_t> group(syms + std::ptrdiff_t(i) * perCode, std::size_t(std::min(perCode, 2)));
    keys_.push_back(x11PhysicalKey(firstKeycode_ + i, group));
  }
  return true;
}

void X11KeyWatcher::readEvents() {
  if (!connection_) return;
  while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
    // The top bit marks events sent by another client; masking it keeps their type readable.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
      // A failed reload empties the table, so every later key falls out of range and is ignored
      // until a reload succeeds.
      if (!loadKeyboardMap()) keys_.clear();
      continue;
    }
    if (type != XCB_GE_GENERIC) continue;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
    if (generic->extension != inputOpcode_) continue;
    if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE) continue;
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event.get());
    // detail is the X key code; subtracting the first code gives its place in the table.
    const int index = int(raw->detail) - firstKeycode_;
    if (index < 0 || index >= int(keys_.size()) || !listener_) continue;
    // The listener may stop this watcher; nothing of it is touched afterwards.
    const KeyListener listener = listener_;
    listener(keys_[std::size_t(index)], generic->event_type == XCB_INPUT_RAW_KEY_PRESS);
    // The listener may have stopped the watcher and closed the connection, so polling must not go
    // on.
    if (!connection_) return;
  }
  // The X server went away: nothing more will come.
  if (connection_ && xcb_connection_has_error(connection_)) stop();
}

}  // namespace murmelo
