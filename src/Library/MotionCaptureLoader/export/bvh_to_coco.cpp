/*
 * Writes a COCO keypoint file as a stream, so the annotations of a long motion need not be kept in
 * memory. The JSON needs the whole image list before the annotation list, yet each frame yields
 * one of both, so images go straight into the document while annotations collect in a second
 * temporary file that is copied in at the end. The dataset functions drive the document functions
 * in the order start, append per frame, finish or discard. The first write error sticks in the
 * writer and turns later writes into no-ops, so finishing reports it.
 */
#include "MotionCaptureLoader/export/bvh_to_coco.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Keeps only the first error, since later ones are usually its consequences. EIO stands in when
// the failing call left errno at zero, so a failed writer has a non-zero error.
void noteFailure(cocoDocumentWriter& writer) {
  if (!writer.failed) writer.error = errno != 0 ? errno : EIO;
  writer.failed = true;
}

// Does nothing once the writer has failed, so callers can write several pieces in a row and test
// the flag once.
void writeText(cocoDocumentWriter& writer, std::FILE* file, std::string_view text) {
  if (writer.failed || file == nullptr) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) noteFailure(writer);
}

// Nulls the caller's pointer, which makes a second close harmless. The result of fclose is dropped
// here, so cocoDocumentFinish closes the document itself to catch a late write error.
void closeFile(std::FILE*& file) {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

}  // namespace

cocoDocumentWriter::~cocoDocumentWriter() { cocoDocumentDiscard(*this); }

// Any document still open in the writer is discarded first. After a 0 result some files may still
// be open; cocoDocumentDiscard or the destructor releases them.
int cocoDocumentStart(cocoDocumentWriter& writer, const std::string& targetPath,
                      const datasetJson& categories, const datasetJson& ossiform) {
  cocoDocumentDiscard(writer);
  writer.failed = false;
  writer.error = 0;
  writer.images = 0;
  writer.annotationCount = 0;
  if (!shardFileCreate(writer.output, targetPath)) {
    noteFailure(writer);
    return 0;
  }
  writer.document = std::fopen(writer.output.temporaryPath.c_str(), "wb");
  if (writer.document == nullptr) {
    noteFailure(writer);
    return 0;
  }
  writer.annotations = anonymousTemporaryFile(folderOf(targetPath));
  if (writer.annotations == nullptr) {
    noteFailure(writer);
    return 0;
  }
  // "info" and "licenses" are part of every COCO file; some readers copy
  // them from the ground truth into their results.
  const datasetJson info = {{"description", "keypoints of motion capture frames, by ossiform"},
                            {"version", OSSIFORM_VERSION}};
  // The text stops inside the open "images" array; cocoDocumentFinish closes it.
  std::string start = "{\"info\":" + info.dump() + ",\"licenses\":[]";
  start += ",\"categories\":" + categories.dump();
  if (!ossiform.is_null()) start += ",\"ossiform\":" + ossiform.dump();
  start += ",\"images\":[";
  writeText(writer, writer.document, start);
  return writer.failed ? 0 : 1;
}

void cocoDocumentAppendImage(cocoDocumentWriter& writer, const datasetJson& image) {
  writer.text.clear();
  if (writer.images != 0) writer.text.push_back(',');
  writer.text += image.dump();
  writeText(writer, writer.document, writer.text);
  writer.images++;
}

void cocoDocumentAppendAnnotation(cocoDocumentWriter& writer, const datasetJson& annotation) {
  writer.text.clear();
  if (writer.annotationCount != 0) writer.text.push_back(',');
  writer.text += annotation.dump();
  writeText(writer, writer.annotations, writer.text);
  writer.annotationCount++;
}

int cocoDocumentFinish(cocoDocumentWriter& writer) {
  if (writer.document == nullptr) return 0;
  writeText(writer, writer.document, "],\"annotations\":[");
  if (!writer.failed) {
    errno = 0;
    // C requires a flush or a reposition between writing a stream and reading it; the seek also
    // puts the copy at the first annotation.
    if (std::fflush(writer.annotations) != 0 || std::fseek(writer.annotations, 0, SEEK_SET) != 0)
      noteFailure(writer);
    char block[65536];
    while (!writer.failed) {
      const std::size_t got = std::fread(block, 1, sizeof(block), writer.annotations);
      if (got == 0) {
        if (std::ferror(writer.annotations)) noteFailure(writer);
        break;
      }
      writeText(writer, writer.document, std::string_view(block, got));
    }
  }
  writeText(writer, writer.document, "]}\n");
  closeFile(writer.annotations);
  // Cleared so that a stale errno from earlier calls is not reported as the cause.
  errno = 0;
  const bool flushed = std::fflush(writer.document) == 0 && std::ferror(writer.document) == 0;
  if (!flushed) noteFailure(writer);
  if (std::fclose(writer.document) != 0) noteFailure(writer);
  // Nulled even when fclose failed, because the stream is gone either way and a later discard must
  // not close it again.
  writer.document = nullptr;
  return writer.failed ? 0 : 1;
}

void cocoDocumentDiscard(cocoDocumentWriter& writer) {
  closeFile(writer.document);
  closeFile(writer.annotations);
  shardFileDiscard(writer.output);
}

datasetJson cocoCategories(const datasetKeypointList& list) {
  datasetJson skeleton = datasetJson::array();
  // COCO counts keypoints from 1 and the list from 0, so edge {0, 4} is written as [1, 5].
  for (const auto& edge : list.edges) skeleton.push_back({edge[0] + 1, edge[1] + 1});
  datasetJson person = {{"id", 1}, {"name", "person"}, {"supercategory", "person"}};
  person["keypoints"] = list.names;
  person["skeleton"] = skeleton;
  return datasetJson::array({person});
}

datasetJson cocoImageOfFrame(std::uint64_t id, unsigned int width, unsigned int height,
                             const std::string& fileName, const std::string& source,
                             unsigned int fID) {
  datasetJson image;
  image["id"] = id;
  image["width"] = width;
  image["height"] = height;
  image["file_name"] = fileName;
  image["source"] = source;
  image["frame"] = fID;
  return image;
}

datasetJson cocoAnnotationOfFrame(std::uint64_t id, const datasetKeypointFrame& frame) {
  datasetJson keypoints = datasetJson::array();
  unsigned int labelled = 0;
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
  for (std::size_t k = 0; k < frame.visibility.size(); k++) {
    const unsigned int v = frame.visibility[k];
    // A missing keypoint still takes its three places, as 0, 0 and its flag, so that later
    // keypoints keep their position in the category's list.
    const float x = v != keypointMissing ? frame.pixels[2 * k] : 0.0f;
    const float y = v != keypointMissing ? frame.pixels[2 * k + 1] : 0.0f;
    keypoints.push_back(x);
    keypoints.push_back(y);
    keypoints.push_back(v);
    // Missing points stay out of the box; their placeholder zeros would stretch it to the image
    // corner.
    if (v == keypointMissing) continue;
    if (labelled == 0) {
      minX = maxX = x;
      minY = maxY = y;
    } else {
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
    labelled++;
  }
  // Points (10, 20) and (30, 60) give the box [10, 20, 20, 40] and area 800. A single labelled
  // point, or none, gives zero width, height and area.
  const float boxWidth = maxX - minX;
  const float boxHeight = maxY - minY;
  datasetJson annotation;
  annotation["id"] = id;
  annotation["image_id"] = id;
  annotation["category_id"] = 1;
  annotation["keypoints"] = std::move(keypoints);
  annotation["num_keypoints"] = labelled;
  annotation["bbox"] = datasetJson::array({minX, minY, boxWidth, boxHeight});
  annotation["area"] = boxWidth * boxHeight;
  annotation["iscrowd"] = 0;
  return annotation;
}

int cocoDatasetWriterStart(cocoDatasetWriter& writer, const std::string& directory,
                           const std::string& baseName, const datasetKeypointList& list,
                           unsigned int width, unsigned int height, const datasetJson& ossiform) {
  writer.directory = directory;
  writer.baseName = baseName;
  writer.width = width;
  writer.height = height;
  writer.started =
      cocoDocumentStart(writer.document, shardFileName(directory, baseName, kCOCOExtension, 0),
                        cocoCategories(list), ossiform) == 1;
  if (!writer.started) cocoDocumentDiscard(writer.document);
  return writer.started ? 1 : 0;
}

void cocoDatasetWriterAppend(cocoDatasetWriter& writer, const datasetKeypointFrame& frame,
                             const std::string& fileName, const std::string& source,
                             unsigned int fID) {
  if (!writer.started || writer.document.failed) return;
  // Taken before the image is appended, which raises the count. Ids start at 1, and a frame's
  // image and annotation share one.
  const std::uint64_t id = writer.document.images + 1;
  cocoDocumentAppendImage(writer.document,
                          cocoImageOfFrame(id, writer.width, writer.height, fileName, source, fID));
  cocoDocumentAppendAnnotation(writer.document, cocoAnnotationOfFrame(id, frame));
}

int cocoDatasetWriterFinish(cocoDatasetWriter& writer) {
  if (!writer.started) return 0;
  // Cleared first, so a second finish returns 0 and later appends are ignored.
  writer.started = false;
  if (!cocoDocumentFinish(writer.document)) {
    cocoDocumentDiscard(writer.document);
    return 0;
  }
  // Runs only after the document was closed without error, so a final name is never given to a
  // partly written file.
  if (!shardFileCommitUnderFreeName(writer.document.output, writer.directory, writer.baseName,
                                    kCOCOExtension)) {
    writer.document.error = errno;
    writer.document.failed = true;
    return 0;
  }
  return 1;
}

void cocoDatasetWriterDiscard(cocoDatasetWriter& writer) {
  writer.started = false;
  cocoDocumentDiscard(writer.document);
}
