// The clock that times solves and iterations.
#pragma once

// Microseconds of the monotonic clock since the first call (which returns 0);
// 0 when the clock cannot be read.
unsigned long GetTickCountMicrosecondsIK();
