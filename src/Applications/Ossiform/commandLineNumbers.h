// Numbers on the command line are read leniently: the longest numeric prefix
// after optional white space, 0 when there is none. A malformed number is no
// error.
#pragma once

// A signed decimal integer; values beyond the int range are clamped to it.
int commandLineInteger(const char* word);
// A real number read as a double and rounded to float.
float commandLineReal(const char* word);
// A position or depth word: the float nearest to (-value)/10, divided in double.
float commandLinePosition(const char* word);
