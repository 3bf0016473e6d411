// console_keys.h - the key of one console input event, for the Windows
// console face: Alt-C, Ctrl-C and Ctrl-S by their virtual keys and the
// state of Alt and Ctrl, characters through decode_key (keys.h) like the
// bytes a terminal sends, function and cursor keys as one other key.
#pragma once

#include <optional>

#include "platform/keys.h"
#include "platform/windows/win32.h"

namespace platform {

// nullopt for key-up events and for what is no key of its own (Shift,
// Ctrl, Alt or a lock key alone, Ctrl-Break's key event, Alt with a keypad
// digit); the character typed as Alt and its number comes when Alt goes up.
std::optional<Key> key_of(const KEY_EVENT_RECORD& event);

}  // namespace platform
