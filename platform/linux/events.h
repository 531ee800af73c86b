// Internal view of the auto-reset events, for tests that need to know when
// a thread has really blocked.
#pragma once

#include "platform/platform.h"

namespace platform::linux_layer {

// How many threads are blocked in waitEvent on the event right now.
int eventWaiterCount(Event* event);

}  // namespace platform::linux_layer
