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
