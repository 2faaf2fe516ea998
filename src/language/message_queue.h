// The deferred message queue: up to 6 pending failure messages with two
// argument texts each, queued while a file is opened or written and printed
// later by the run loop or the per-file driver. Prints through PrintMessage.
#pragma once

#include <string>

#include "console/status.h"

namespace vdx {

inline constexpr int kMaxQueuedMessages = 6;

// Records message -status with its two argument texts; a seventh message
// is dropped. Returns 0.
Status QueueMessage(Status status, std::string text1, std::string text2);

// Clears the screen line, prints the first n pending messages with the log
// switch on, empties the queue and returns how many were pending.
int FlushMessages(int n);

// Number of messages pending (for tests and callers that only ask).
int PendingMessageCount();

// Empties the queue without printing (tests).
void ResetMessageQueue();

}  // namespace vdx
