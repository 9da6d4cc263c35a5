/*
 * Formats printf-style lines and writes them to standard error at once, or appends them to a
 * record's text while its holding flag is set. Releasing or passing on clears both flag and text,
 * so a record must be held again before reuse. Nothing here locks, so threads must not share a
 * record unsynchronised.
 */
#include "MotionCaptureLoader/ik/ikMessages.h"

#include <cstdarg>
#include <cstdio>

void ikSay(ikMessages* messages, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  if (messages == nullptr || !messages->holding) {
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    return;
  }
  // Most lines fit the small buffer; a longer one is formatted again into
  // the space it needs.
  char line[256];
  // The first vsnprintf uses up the argument list, so the second pass needs its own copy.
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0) {
    va_end(again);
    return;
  }
  const std::size_t size = static_cast<std::size_t>(length);
  // 255 characters still fit beside the terminating null; 256 take the second pass.
  if (size < sizeof line) {
    messages->text.append(line, size);
  } else {
    const std::size_t start = messages->text.size();
    // The extra byte takes vsnprintf's terminating null and is cut off again below.
    messages->text.resize(start + size + 1);
    std::vsnprintf(messages->text.data() + start, size + 1, format, again);
    messages->text.resize(start + size);
  }
  va_end(again);
}

void ikHoldMessages(ikMessages* messages) {
  if (messages != nullptr) messages->holding = true;
}

void ikReleaseMessages(ikMessages* messages) {
  if (messages == nullptr) return;
  messages->holding = false;
  ikWriteMessagesTo(messages, stderr);
}

void ikPassOnMessages(ikMessages* from, ikMessages* to) {
  if (from == nullptr) return;
  // A record passed to itself is released here, since the append and clear below would lose its
  // text.
  if (to == nullptr || !to->holding || to == from) {
    ikReleaseMessages(from);
    return;
  }
  from->holding = false;
  to->text += from->text;
  from->text.clear();
}

ikMessages* ikMessagesKeptFor(ikMessages* messages, ikMessages* local) {
  if (messages != nullptr && messages->holding) return messages;
  ikHoldMessages(local);
  return local;
}

void ikWriteMessagesTo(ikMessages* messages, std::FILE* stream) {
  if (messages == nullptr || messages->text.empty() || stream == nullptr) return;
  std::fwrite(messages->text.data(), 1, messages->text.size(), stream);
  messages->text.clear();
}
