// The unit of length of the loaded capture (--units).
#include <cstdio>
#include <optional>
#include <string>

#include "MotionCaptureLoader/edit/bvh_units.h"
#include "Ossiform/options.h"

namespace {

// The refusal is printed here, so a caller that gets no unit only has to end the run.
std::optional<bvhLengthUnit> unitOrSay(const char* word) {
  const std::optional<bvhLengthUnit> unit = bvh_lengthUnitNamed(word);
  if (!unit)
    fprintf(stderr, "\033[31m--units takes mm, cm, m or in (and auto before them), not `%s`\n\033[0m",
            word);
  return unit;
}

}  // namespace

OptionOutcome optionUnits(OptionCall& call) {
  // Copied into a string so that the comparison with "auto" below compares the text and not two
  // pointers.
  const std::string from = call.word(1);
  // A dataset of mixed units is worse than none: words that name no unit end
  // the run before anything is written.
  const std::optional<bvhLengthUnit> to = unitOrSay(call.word(2));
  if (!to) return 1;
  std::optional<bvhLengthUnit> source;
  if (from == "auto") {
    const double height = bvh_restPoseHeight(&call.state.bvhMotion);
    // Written as a negation so that a height that is not a number is refused along with zero and
    // negative ones.
    if (!(height > 0)) {
      fprintf(stderr, "\033[31m--units auto: there is no skeleton to measure\n\033[0m");
      return 1;
    }
    bool fits = false;
    // fits only chooses the message: the closest unit is used for the conversion either way.
    source = bvh_guessLengthUnit(height, &fits);
    if (fits)
      fprintf(stderr, "--units auto: the skeleton stands %.1f units tall, taken for %s (%.2f m)\n",
              height, source->name, height * source->metres);
    else
      fprintf(stderr,
              "\033[33m--units auto: the skeleton stands %.1f units tall, which makes no adult in "
              "any unit; taken for the closest, %s (%.2f m)\n\033[0m",
              height, source->name, height * source->metres);
  } else {
    source = unitOrSay(from.c_str());
    if (!source) return 1;
  }
  // Both sides are metres per unit. From cm to m this is 0.01 / 1 = 0.01, so a length of 170
  // becomes 1.7.
  const double factor = source->metres / to->metres;
  if (!bvh_scaleLengths(&call.state.bvhMotion, factor))
    return optionFailed(call.state, "Error while converting the units of length..");
  fprintf(stderr, "Lengths converted from %s to %s (times %g)\n", source->name, to->name, factor);
  // Recorded only once the lengths have been scaled, so a failed conversion leaves the earlier
  // unit name in place.
  call.state.datasetFormats.units = to->name;
  return std::nullopt;
}
