// The deferred message queue: order, the limit of 6, flushing n of them with
// the log switch on, and the count of pending messages.
#include "language/message_queue.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/console_capture.h"

namespace vdx {
namespace {

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMessageQueue(); }
  void TearDown() override { ResetMessageQueue(); }
  ConsoleCapture console_;
};

TEST_F(MessageQueueTest, FlushPrintsTheFirstInOrderAndDropsTheRest) {
  EXPECT_EQ(QueueMessage(kErrFileNotFound, "a.txt", ""), kOk);
  EXPECT_EQ(QueueMessage(kErrAccess, "b.txt", ""), kOk);
  for (int i = 0; i < 6; ++i) (void)QueueMessage(kErrFileNotFound, "more", "");
  EXPECT_EQ(PendingMessageCount(), 6);  // the seventh and eighth were dropped

  SetLogSwitch(0);
  EXPECT_EQ(FlushMessages(2), 6);
  EXPECT_EQ(console_.Text(), "file not found: a.txt\naccess error on file: b.txt\n");
  EXPECT_EQ(PendingMessageCount(), 0);
  EXPECT_EQ(g_console.log_switch, 0);  // put back as it was
  EXPECT_EQ(FlushMessages(1), 0);
}

TEST_F(MessageQueueTest, FlushOneOfOne) {
  (void)QueueMessage(kErrFileNotFound, "x", "");
  EXPECT_EQ(FlushMessages(1), 1);
  EXPECT_EQ(console_.Text(), "file not found: x\n");
}

}  // namespace
}  // namespace vdx
