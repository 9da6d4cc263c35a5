// --camera: the pinhole camera of the run, read strictly, since a camera taken
// from a misspelt word would make a whole dataset with the wrong geometry.
#include <cstdio>
#include <optional>

#include "Ossiform/commandLineNumbers.h"
#include "Ossiform/options.h"

namespace {

// The refusal of one word, naming the option, the word's place, what it must
// be and the word; the run ends with status 1.
OptionOutcome refuseCameraWord(const char* place, const char* mustBe, const char* word) {
  std::fprintf(stderr, "\033[31m--camera: %s must be %s, not `%s`\n\033[0m", place, mustBe, word);
  return 1;
}

}  // namespace

OptionOutcome optionCamera(OptionCall& call) {
  static const char* const sizeNames[2] = {"WIDTH", "HEIGHT"};
  static const char* const realNames[4] = {"FX", "FY", "CX", "CY"};
  unsigned int size[2] = {0, 0};
  float value[4] = {0, 0, 0, 0};
  for (unsigned int k = 0; k < 2; k++) {
    const std::optional<unsigned int> read = commandLineStrictPositiveSize(call.word(1 + k));
    if (!read)
      return refuseCameraWord(sizeNames[k], "a positive whole number of pixels", call.word(1 + k));
    size[k] = *read;
  }
  for (unsigned int k = 0; k < 4; k++) {
    const std::optional<float> read = commandLineStrictFiniteReal(call.word(3 + k));
    if (!read)
      return refuseCameraWord(realNames[k], "a finite real number of pixels", call.word(3 + k));
    value[k] = *read;
  }
  // A focal length of 0 or below has no image: every point would land on
  // the principal point, or on the wrong side of it.
  for (unsigned int k = 0; k < 2; k++)
    if (!(value[k] > 0.0f))
      return refuseCameraWord(realNames[k], "a focal length above 0 pixels", call.word(3 + k));
  bvh_setCameraIntrinsics(&call.state.renderingConfiguration, size[0], size[1], value[0], value[1],
                          value[2], value[3]);
  return std::nullopt;
}
