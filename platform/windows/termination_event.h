// termination_event.h - the event that signals_windows.cpp sets together
// with the termination flag, so that a wait for a key or for a lock can
// wait on it beside its own handle.
#pragma once

#include "platform/windows/win32.h"

namespace platform {

// A manual-reset event, set while termination_requested() is true.
HANDLE termination_event();

}  // namespace platform
