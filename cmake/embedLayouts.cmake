# Writes OUTPUT, a C++ source holding the text of every layout file named in
# LAYOUTS (separated by '|'), so that the program carries its keypoint
# layout presets and needs no data folder. A preset is named after its file
# (layouts/coco17.layout becomes "coco17"); they are listed in name order.
string(REPLACE "|" ";" layoutFiles "${LAYOUTS}")
list(SORT layoutFiles)
set(delimiter "ossiform_layout")
set(entries "")
foreach(layoutFile ${layoutFiles})
  get_filename_component(name ${layoutFile} NAME_WE)
  file(READ ${layoutFile} text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${layoutFile} holds the text )${delimiter}\" and cannot be embedded")
  endif()
  string(APPEND entries "    {\"${name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()
file(WRITE ${OUTPUT}.new
"// Generated from layouts/*.layout by cmake/embedLayouts.cmake; do not edit.
#include \"MotionCaptureLoader/keypoints/keypointLayout.h\"

namespace {
const keypointLayoutPreset presets[] = {
${entries}};
}  // namespace

std::span<const keypointLayoutPreset> bvh_keypointLayoutPresets() { return presets; }
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
