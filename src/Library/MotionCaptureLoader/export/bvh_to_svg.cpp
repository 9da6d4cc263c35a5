/*
 * Draws one motion capture frame as an SVG picture and writes it to disk, and clears old SVG files
 * out of a folder. The formatter only appends text to a string; the dump functions check their
 * arguments, call it on an emptied buffer and hand the finished text to an atomic write. The
 * variant with a caller's buffer suits long sequences, since the same string can serve frame after
 * frame. The folder cleanup is independent of the drawing code and shares no state with it.
 */
#include "MotionCaptureLoader/export/bvh_to_svg.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "MotionCaptureLoader/export/atomicFile.h"
#include "MotionCaptureLoader/export/numberFormatting.h"

namespace {

// An unsigned int of 32 bits has at most 10 digits, so the 16 characters suffice and the result's
// error code needs no check. to_chars writes no terminator, hence the append up to `result.ptr`.
void appendUnsigned(std::string& text, unsigned int value) {
  char digits[16];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof(digits), value);
  text.append(digits, result.ptr);
}

// The image size as the document's integer attributes: truncated, and 0 for
// what no unsigned integer can hold.
unsigned int truncatedSize(float value) {
  // Written as a negated comparison so that NaN, which fails every ordered comparison, gives 0
  // along with the negatives.
  if (!(value >= 0.0f)) return 0;
  // The float constant rounds to 4294967296, so values from there up are pinned to the largest
  // unsigned int; converting them directly would be undefined. Below it the fraction is dropped:
  // 640.9 gives 640.
  if (value >= 4294967295.0f) return 4294967295u;
  return static_cast<unsigned int>(value);
}

void appendTwoDecimals(std::string& text, float value) {
  appendFixedFloat(text, value, 2);
}

// Prints the title at y 45 and the four rows beneath it, 15 units apart; `column` is the x
// position of the whole block, not a matrix column.
void appendMatrixBlock(std::string& text, unsigned int column, const char* title,
                       const Matrix4x4OfFloats& matrix) {
  static const char* const rowY[4] = {"60", "75", "90", "105"};
  text.append("<text x=\"");
  appendUnsigned(text, column);
  text.append("\" y=\"45\">");
  text.append(title);
  text.append("</text>\n");
  for (unsigned int row = 0; row < 4; row++) {
    text.append("<text x=\"");
    appendUnsigned(text, column);
    text.append("\" y=\"");
    text.append(rowY[row]);
    text.append("\">");
    for (unsigned int c = 0; c < 4; c++) {
      if (c > 0) text.push_back(' ');
      // Elements are read row by row: row 1, c 2 is m[6].
      appendTwoDecimals(text, matrix.m[4 * row + c]);
    }
    text.append("</text>\n");
  }
}

// The length test comes first, since stepping back 4 from a shorter name would point before its
// start. The match is case sensitive, so "A.SVG" does not count.
bool endsWithSVG(const char* name) {
  const std::size_t length = std::strlen(name);
  return length >= 4 && std::memcmp(name + length - 4, ".svg", 4) == 0;
}

}  // namespace

// Appends to `text` without clearing it, and leaves it unchanged if a pointer is null. SVG paints
// in document order, so the background comes first, and the joint circles come after the bone
// lines and the torso box to stay visible on top of them.
void bvh_formatSVGFrame(std::string& text, const BVH_MotionCapture* mc,
                        const BVH_Transform* bvhTransform, unsigned int fID,
                        const simpleRenderer* renderer) {
  if (mc == nullptr || bvhTransform == nullptr || renderer == nullptr) return;
  const unsigned int width = truncatedSize(renderer->width);
  const unsigned int height = truncatedSize(renderer->height);

  text.append("<svg width=\"");
  appendUnsigned(text, width);
  text.append("\" height=\"");
  appendUnsigned(text, height);
  text.append("\">\n");

  text.append("<rect width=\"");
  appendUnsigned(text, width);
  text.append("\" height=\"");
  appendUnsigned(text, height);
  text.append(
      "\" style=\"fill:rgb(100,100,100);stroke-width:3;stroke:rgb(100,100,100)\" />\n");

  text.append("<text x=\"10\" y=\"15\">Frame ");
  appendUnsigned(text, fID);
  text.append("</text>\n");

  text.append("<text x=\"10\" y=\"30\">Model Position ");
  // Widened to double before the multiplication, so the scaled value is not rounded to float
  // again.
  appendFixed(text, static_cast<double>(renderer->cameraOffsetPosition[0]) * 10.0, 2);
  text.push_back(',');
  appendFixed(text, static_cast<double>(renderer->cameraOffsetPosition[1]) * 10.0, 2);
  text.push_back(',');
  appendFixed(text, static_cast<double>(renderer->cameraOffsetPosition[2]) * 10.0, 2);
  text.append("</text>\n");

  appendMatrixBlock(text, 10, "Projection Matrix", renderer->projectionMatrix);
  appendMatrixBlock(text, 150, "ModelView Matrix", renderer->modelViewMatrix);
  appendMatrixBlock(text, 300, "View Matrix", renderer->viewMatrix);
  appendMatrixBlock(text, 450, "Model Matrix", renderer->modelMatrix);

  std::size_t joints = mc->jointHierarchySize;
  // Bounds the count by the transform's joint array, so a larger hierarchy is cut short rather
  // than read past the end. The loops and the parent lookup below rely on this limit.
  joints = std::min(joints, std::size(bvhTransform->joint));

  // A parent index outside the hierarchy is drawn from the joint itself.
  auto parentOf = [&](std::size_t j) -> std::size_t {
    const std::size_t parent = mc->jointHierarchy[j].parentJoint;
    // With 60 joints, a joint 5 whose parent is 200 gets 5 back, so its line has zero length and
    // draws from a valid index.
    return parent < joints ? parent : j;
  };

  // Lines are drawn for occluded joints too; only the circles below depend on occlusion.
  for (std::size_t j = 0; j < joints; j++) {
    const auto& from = bvhTransform->joint[parentOf(j)];
    const auto& to = bvhTransform->joint[j];
    text.append("<line x1=\"");
    appendTwoDecimals(text, from.pos2D[0]);
    text.append("\" y1=\"");
    appendTwoDecimals(text, from.pos2D[1]);
    text.append("\" x2=\"");
    appendTwoDecimals(text, to.pos2D[0]);
    text.append("\" y2=\"");
    appendTwoDecimals(text, to.pos2D[1]);
    text.append(
        "\" style=\"stroke:rgb(255,255,0);stroke-width:2;stroke-dasharray:10,10\" />\n");
  }

  const auto& torso = bvhTransform->torso.rectangle2D;
  text.append("<rect x=\"");
  appendTwoDecimals(text, torso.x);
  text.append("\" y=\"");
  appendTwoDecimals(text, torso.y);
  text.append("\" width=\"");
  appendTwoDecimals(text, torso.width);
  text.append("\" height=\"");
  appendTwoDecimals(text, torso.height);
  text.append(
      "\" style=\"fill:blue;stroke:pink;stroke-width:5;fill-opacity:0.1;stroke-opacity:0.9\" />\n");

  // Raised by 15 before each use, so the first occluded joint is listed at y 145, the next at 160,
  // which keeps the list below the matrix rows ending at 105.
  unsigned int occludedListY = 130;
  for (std::size_t j = 0; j < joints; j++) {
    const auto& joint = bvhTransform->joint[j];
    if (!joint.isOccluded) {
      text.append("<circle cx=\"");
      appendTwoDecimals(text, joint.pos2D[0]);
      text.append("\" cy=\"");
      appendTwoDecimals(text, joint.pos2D[1]);
      text.append(
          "\" r=\"3.00\" stroke=\"rgb(135,135,0)\" stroke-width=\"3\" fill=\"rgb(255,255,0)\" />\n");
    } else {
      occludedListY += 15;
      text.append("<text x=\"50\" y=\"");
      appendUnsigned(text, occludedListY);
      text.append("\">Occluded ");
      // Labels the joint as parent/joint. If the parent index was out of range, the joint's own
      // name appears twice.
      text.append(mc->jointHierarchy[parentOf(j)].jointName);
      text.push_back('/');
      text.append(mc->jointHierarchy[j].jointName);
      text.append("</text>\n");
    }
    // The 3D position goes into a markup comment: kept in the file for reading, but not drawn. It
    // is written for occluded and visible joints alike.
    text.append("<!-- x=\"");
    appendTwoDecimals(text, joint.pos3D[0]);
    text.append("\" y=\"");
    appendTwoDecimals(text, joint.pos3D[1]);
    text.append("\" z=\"");
    appendTwoDecimals(text, joint.pos3D[2]);
    text.append("\" -->\n");
  }
  text.append("</svg>\n");
}

// Returns 1 only when the whole file was written. Arguments are checked before the buffer is
// cleared, so a rejected call changes neither the buffer nor the file.
int dumpBVHToSVGFrameUsingBuffer(std::string& buffer, const char* svgFilename,
                                 const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                                 unsigned int fID, const simpleRenderer* renderer,
                                 atomicFileLinkRule links) {
  if (svgFilename == nullptr || svgFilename[0] == 0 || mc == nullptr || bvhTransform == nullptr ||
      renderer == nullptr)
    return 0;
  // Needed because the formatter appends: without it a reused buffer would still hold the previous
  // frame's drawing.
  buffer.clear();
  bvh_formatSVGFrame(buffer, mc, bvhTransform, fID, renderer);
  // The drawing replaces the old file only once it is complete.
  return atomicFileWriteWhole(svgFilename, buffer, links) == 1 ? 1 : 0;
}

// For single drawings: the buffer lives only for this call.
int dumpBVHToSVGFrame(const char* svgFilename, const BVH_MotionCapture* mc,
                      const BVH_Transform* bvhTransform, unsigned int fID,
                      const simpleRenderer* renderer) {
  std::string buffer;
  return dumpBVHToSVGFrameUsingBuffer(buffer, svgFilename, mc, bvhTransform, fID, renderer);
}

// Returns 1 only if at least one file was removed and no removal failed. A folder with no matching
// files therefore gives 0 and the message, just like one that cannot be opened. Subfolders are not
// searched.
int bvh_removeSVGFilesInDirectory(const char* directory) {
  bool removedAny = false;
  bool failed = false;
  DIR* listing = directory != nullptr ? ::opendir(directory) : nullptr;
  if (listing == nullptr) {
    failed = true;
  } else {
    // The descriptor belongs to `listing` and is closed by closedir, so it must not be closed
    // separately. Looking names up through it ties them to the folder that was opened, even if its
    // path is renamed meanwhile.
    const int directoryDescriptor = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
      if (!endsWithSVG(entry->d_name)) continue;
      // Regular files and links go (a link is removed, not what it names);
      // a directory, a pipe or a device of that name stays.
      struct stat status;
      // An entry whose status cannot be read is passed over without counting as a failure.
      if (::fstatat(directoryDescriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
          !(S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
        continue;
      // A failed removal is remembered but does not stop the loop, so the remaining files are
      // still tried.
      if (::unlinkat(directoryDescriptor, entry->d_name, 0) == 0)
        removedAny = true;
      else
        failed = true;
    }
    ::closedir(listing);
  }
  if (failed || !removedAny) {
    std::fprintf(stderr, "Could not clean svg files in %s", directory != nullptr ? directory : "");
    return 0;
  }
  return 1;
}
