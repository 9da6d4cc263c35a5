#include "MotionCaptureLoader/ik/ikMessages.h"

#include <gtest/gtest.h>

#include <string>

TEST(IKMessages, HeldLinesWaitForTheReleaseAndComeOutWhole) {
  ikMessages messages;
  // A line longer than any fixed line buffer, made of a known pattern.
  std::string longWord;
  for (int i = 0; i < 300; ++i) longWord += static_cast<char>('a' + i % 26);

  testing::internal::CaptureStderr();
  ikSay(&messages, "at once %d\n", 1);
  ikHoldMessages(&messages);
  ikSay(&messages, "kept %u|%0.2f\n", 7u, 2.5);
  ikSay(&messages, "%s!\n", longWord.c_str());
  ikSay(&messages, "%s", "");
  const std::string beforeRelease = testing::internal::GetCapturedStderr();
  EXPECT_EQ(beforeRelease, "at once 1\n");

  testing::internal::CaptureStderr();
  ikReleaseMessages(&messages);
  ikSay(&messages, "after %s\n", "release");
  ikSay(nullptr, "no record\n");
  ikReleaseMessages(nullptr);
  const std::string afterRelease = testing::internal::GetCapturedStderr();
  EXPECT_EQ(afterRelease, "kept 7|2.50\n" + longWord + "!\nafter release\nno record\n");
  EXPECT_TRUE(messages.text.empty());
  EXPECT_FALSE(messages.holding);
}

// A run of messages goes straight into a record that keeps them, and
// otherwise into the local record, which hands them on in one piece.
TEST(IKMessages, ARunIsKeptWhereItsDestinationKeepsItOrLocallyUntilHandedOn) {
  ikMessages keeping;
  ikHoldMessages(&keeping);
  ikMessages local;
  EXPECT_EQ(ikMessagesKeptFor(&keeping, &local), &keeping);
  EXPECT_FALSE(local.holding);

  ikMessages passing;  // does not keep what it is told
  for (ikMessages* destination : {&passing, static_cast<ikMessages*>(nullptr)}) {
    ikMessages run;
    ikMessages* to = ikMessagesKeptFor(destination, &run);
    ASSERT_EQ(to, &run);
    testing::internal::CaptureStderr();
    ikSay(to, "one %d\n", 1);
    ikSay(to, "two\n");
    const std::string beforeHandingOn = testing::internal::GetCapturedStderr();
    EXPECT_EQ(beforeHandingOn, "");
    testing::internal::CaptureStderr();
    ikPassOnMessages(&run, destination);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "one 1\ntwo\n");
  }
}
