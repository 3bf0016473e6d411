// console_keys.cpp - the keys of the Windows console face, from the key
// events that ReadConsoleInput gives.
#include "platform/windows/console_keys.h"

#include <string_view>

namespace platform {

namespace {

// Keys that are no keys of their own: Shift, Ctrl, Alt and the lock keys
// alone, and the key event that Ctrl-Break leaves beside its control event
// (Ctrl-Break must not answer a prompt).
bool is_no_key(WORD vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_CANCEL:
      return true;
    default:
      return false;
  }
}

Key char_key_of(char ch) {
  Key key;
  decode_key(std::string_view(&ch, 1), true, key);
  return key;
}

}  // namespace

// The key of one key event; nullopt for key-up events and for what is no
// key of its own.
std::optional<Key> key_of(const KEY_EVENT_RECORD& event) {
  const WORD vk = event.wVirtualKeyCode;
  const char ch = event.uChar.AsciiChar;
  // A character typed as Alt and its number on the keypad comes when Alt
  // goes up.
  if (!event.bKeyDown) return vk == VK_MENU && ch != 0 ? std::optional<Key>(char_key_of(ch)) : std::nullopt;
  if (is_no_key(vk)) return std::nullopt;
  const DWORD state = event.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  // Alt with Ctrl is AltGr, which types characters. The keypad digits
  // under Alt make up the number of the character that comes when Alt goes up.
  if (alt && !ctrl && vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return std::nullopt;
  if (alt && !ctrl) return vk == 'C' ? Key{KeyKind::kAltC, 'c'} : Key{KeyKind::kOther, ch};
  if (ctrl && vk == 'C') return Key{KeyKind::kCtrlC, 3};
  if (ctrl && vk == 'S') return Key{KeyKind::kCtrlS, 19};
  if (ch == 0) return Key{KeyKind::kOther, 0};  // function and cursor keys
  return char_key_of(ch);
}

}  // namespace platform
