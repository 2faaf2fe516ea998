// The deferred message queue: failures of file opens and writes are queued
// with their argument texts and printed later, in queue order, by the run
// loop or the per-file driver. Prints through PrintMessage on the console.
#include "language/message_queue.h"

#include <utility>
#include <vector>

#include "console/console.h"
#include "console/messages.h"

namespace vdx {
namespace {

struct QueuedMessage {
  Status status;
  std::string text1;
  std::string text2;
};

// At most kMaxQueuedMessages entries, in the order they were queued.
std::vector<QueuedMessage> g_queue;

}  // namespace

Status QueueMessage(Status status, std::string text1, std::string text2) {
  if (g_queue.size() < kMaxQueuedMessages)
    g_queue.push_back({status, std::move(text1), std::move(text2)});
  return kOk;
}

int FlushMessages(int n) {
  // The line is cleared even with nothing pending: callers flush right
  // before they print a failure of their own.
  const int pending = static_cast<int>(g_queue.size());
  ClearLine();
  const uint8_t log = SetLogSwitch(1);
  for (int i = 0; i < n && i < pending; ++i) {
    const QueuedMessage& m = g_queue[static_cast<size_t>(i)];
    if (m.status == kErrFileNotFound || m.status == kErrAccess || m.status == kErrFileSize) {
      (void)PrintErrorMessage(m.status, FileName{m.text1}, m.text2);
    } else {
      (void)PrintErrorMessage(m.status, m.text1, m.text2);
    }
  }
  g_queue.clear();
  SetLogSwitch(log);
  return pending;
}

int PendingMessageCount() { return static_cast<int>(g_queue.size()); }

void ResetMessageQueue() { g_queue.clear(); }

}  // namespace vdx
