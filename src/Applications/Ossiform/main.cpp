#include "Ossiform/driver.h"

int main(int argc, char** argv) { return ossiformMain(argc, argv); }
