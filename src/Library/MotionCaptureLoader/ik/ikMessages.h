// The messages of one kinematic chain's pass, kept together and written to
// standard error in one piece.
//
// Writing every line of the solver's progress on its own costs a system call
// per line on unbuffered standard error, and with the multi-threaded solver
// the lines of chains that run side by side would interleave. A chain writes
// its lines into its own record instead; whoever drives the solve writes the
// records out in chain order when the chains of a pass are done, so that the
// text is the same, line for line, as when the chains run one after the
// other.
#pragma once

#include <cstdio>
#include <string>

struct ikMessages {
  bool holding = false;  // lines are kept until released
  std::string text;      // lines kept, not yet written
};

// One formatted message (printf rules): kept in `messages` while it holds
// them, else (and for a null record) written to standard error at once.
void ikSay(ikMessages* messages, const char* format, ...) __attribute__((format(printf, 2, 3)));

// From now on the messages said to `messages` are kept.
void ikHoldMessages(ikMessages* messages);
// Writes what `messages` kept to standard error in one write, empties it and
// lets later messages through at once.
void ikReleaseMessages(ikMessages* messages);
// Hands what `from` kept to `to` when that record holds its messages (else
// writes it to standard error), empties `from` and lets its later messages
// through.
void ikPassOnMessages(ikMessages* from, ikMessages* to);
// Where a run of short messages for `messages` is best said: `messages` itself
// when it keeps what it is told, else `local`, which then keeps them until
// ikPassOnMessages(local, messages) writes them in one piece.
ikMessages* ikMessagesKeptFor(ikMessages* messages, ikMessages* local);
// Writes what `messages` kept to `stream` in one write and empties it.
void ikWriteMessagesTo(ikMessages* messages, std::FILE* stream);
