#include "Ossiform/colourFilter.h"
#include "Ossiform/driver.h"

int main(int argc, char** argv) {
  installColourFilterWhenAsked();
  return ossiformMain(argc, argv);
}
