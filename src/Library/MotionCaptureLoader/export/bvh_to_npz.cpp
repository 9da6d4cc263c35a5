/*
 * Builds one .npz dataset archive from motion capture frames. A start call reserves the output
 * file and opens five row streams, each accepted frame adds one row to every stream, and the
 * finish call packs the streams and the fixed arrays into a zip before committing it under a free
 * name. The writer struct carries the state between calls: `started` gates appending and
 * finishing, while `failed` and `error` keep the first failure, so a caller may append without
 * checking and learn the outcome at the end.
 */
#include "MotionCaptureLoader/export/bvh_to_npz.h"

#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

// 2 January 1980, noon UTC: within the range of a zip date in every time zone.
constexpr time_t kMemberTime = 315662400;

// The first failure wins: a later one leaves the recorded code alone, so the reported cause is not
// a follow-on error. A code of 0 becomes EIO, which keeps a failed writer from carrying "no
// error".
void noteFailure(npzDatasetWriter& writer, int error) {
  if (!writer.failed) writer.error = error != 0 ? error : EIO;
  writer.failed = true;
}

void noteStreamFailure(npzDatasetWriter& writer, const npyStream& stream) {
  if (stream.failed) noteFailure(writer, stream.error);
}

// Copies the values in the machine's own byte order, without conversion.
std::string int32Bytes(const std::vector<std::int32_t>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()),
                     values.size() * sizeof(std::int32_t));
}

std::string floatBytes(const float* values, std::size_t count) {
  return std::string(reinterpret_cast<const char*>(values), count * sizeof(float));
}

// Saturates instead of wrapping negative: 4294967295 becomes 2147483647.
std::int32_t asInt32(unsigned int value) {
  return value > static_cast<unsigned int>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(value);
}

// Flattens the pairs row by row, so {0,1},{1,2} becomes 0 1 1 2 with shape (2, 2). An empty list
// still gives a two-column array, of shape (0, 2).
std::string pairArray(const std::vector<std::array<unsigned int, 2>>& pairs) {
  std::vector<std::int32_t> values;
  values.reserve(2 * pairs.size());
  for (const auto& pair : pairs) {
    values.push_back(asInt32(pair[0]));
    values.push_back(asInt32(pair[1]));
  }
  return npyArray(npyInt32(), {pairs.size(), 2}, int32Bytes(values));
}

// The arrays that do not grow with the frames, by member name.
std::vector<std::pair<std::string, std::string>> fixedMembers(const npzDatasetWriter& writer) {
  const datasetCamera& camera = writer.camera;
  std::vector<std::pair<std::string, std::string>> members;
  // One source per archive, so this array and frame_time both have length 1, and the per-frame
  // source index is 0.
  members.emplace_back("sources.npy", npyUnicodeArray({writer.source}));
  members.emplace_back("frame_time.npy",
                       npyArray(npyFloat32(), {1}, floatBytes(&writer.frameTime, 1)));
  members.emplace_back("keypoint_names.npy", npyUnicodeArray(writer.keypoints.names));
  members.emplace_back("edges.npy", pairArray(writer.keypoints.edges));
  members.emplace_back("mirror.npy", pairArray(writer.keypoints.mirror));
  members.emplace_back("camera_K.npy",
                       npyArray(npyFloat32(), {3, 3}, floatBytes(camera.K.data(), 9)));
  members.emplace_back("camera_R.npy",
                       npyArray(npyFloat32(), {3, 3}, floatBytes(camera.R.data(), 9)));
  members.emplace_back("camera_t.npy", npyArray(npyFloat32(), {3}, floatBytes(camera.t.data(), 3)));
  members.emplace_back(
      "image_size.npy",
      npyArray(npyInt32(), {2}, int32Bytes({asInt32(camera.width), asInt32(camera.height)})));
  return members;
}

// Adds a member to the archive, stored as numpy.savez stores it. 1, else 0
// with the source released.
int addMember(zip_t* archive, const std::string& name, zip_source_t* source) {
  // A null source counts as a failure here, so callers can pass the result of a zip_source call
  // straight in.
  if (source == nullptr) return 0;
  const zip_int64_t index =
      zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // libzip takes over the source only when the add succeeds; after a failed add it is still ours
    // to free.
    zip_source_free(source);
    return 0;
  }
  const zip_uint64_t member = static_cast<zip_uint64_t>(index);
  // One fixed date for every member, so that the same frames give the same
  // bytes (a run with --seed repeated, or on another number of threads).
  return zip_set_file_compression(archive, member, ZIP_CM_STORE, 0) == 0 &&
         zip_file_set_mtime(archive, member, kMemberTime, 0) == 0;
}

}  // namespace

// Resets the failure state before anything can fail, so a writer can be used again for another
// dataset. The keypoint list is stored because its name count fixes the row sizes that later
// appends are checked against.
int npzDatasetWriterStart(npzDatasetWriter& writer, const std::string& directory,
                          const std::string& baseName, const datasetKeypointList& list,
                          const datasetCamera& camera, const std::string& source, float frameTime) {
  writer.directory = directory;
  writer.baseName = baseName;
  writer.keypoints = list;
  writer.camera = camera;
  writer.source = source;
  writer.frameTime = frameTime;
  writer.failed = false;
  writer.error = 0;
  writer.zipFailure.clear();
  writer.started = false;
  const std::uint64_t K = list.names.size();
  // An empty directory means the current one for the streams' temporary files.
  const std::string folder = directory.empty() ? std::string(".") : directory;
  if (!shardFileCreate(writer.output, shardFileName(directory, baseName, kNPZExtension, 0))) {
    noteFailure(writer, errno);
    return 0;
  }
  // The shapes describe one row, without the frame axis: {K, 2} per frame for the pixels, and {}
  // for a single number per frame. The chain stops at the first stream that fails to open, so
  // errno still belongs to that one.
  const bool opened =
      npyStreamOpen(writer.keypoints2D, folder, npyFloat32(), {K, 2}, sizeof(float)) &&
      npyStreamOpen(writer.visibility, folder, npyUInt8(), {K}, 1) &&
      npyStreamOpen(writer.keypoints3D, folder, npyFloat32(), {K, 3}, sizeof(float)) &&
      npyStreamOpen(writer.frame, folder, npyInt32(), {}, sizeof(std::int32_t)) &&
      npyStreamOpen(writer.sourceIndex, folder, npyInt32(), {}, sizeof(std::int32_t));
  if (!opened) {
    // Read errno before the discard, whose own system calls may change it.
    noteFailure(writer, errno);
    shardFileDiscard(writer.output);
    return 0;
  }
  writer.started = true;
  return 1;
}

// Does nothing before a successful start or after a failure, so one bad frame ends the dataset
// rather than leaving a gap in it.
void npzDatasetWriterAppend(npzDatasetWriter& writer, const datasetKeypointFrame& frame,
                            unsigned int fID) {
  if (!writer.started || writer.failed) return;
  const std::size_t K = writer.keypoints.names.size();
  // All sizes are checked before the first row is written, so a rejected frame adds to none of the
  // streams and their row counts stay equal. With K = 3 a frame needs 6 pixel values, 3 visibility
  // values and 9 coordinates.
  if (frame.pixels.size() != 2 * K || frame.visibility.size() != K ||
      frame.position3D.size() != 3 * K) {
    noteFailure(writer, EINVAL);
    return;
  }
  npyStreamAppendRow(writer.keypoints2D, frame.pixels.data());
  npyStreamAppendRow(writer.visibility, frame.visibility.data());
  npyStreamAppendRow(writer.keypoints3D, frame.position3D.data());
  const std::int32_t index = asInt32(fID);
  const std::int32_t source = 0;
  npyStreamAppendRow(writer.frame, &index);
  npyStreamAppendRow(writer.sourceIndex, &source);
  for (const npyStream* stream : {&writer.keypoints2D, &writer.visibility, &writer.keypoints3D,
                                  &writer.frame, &writer.sourceIndex})
    noteStreamFailure(writer, *stream);
}

// Runs in a fixed order: finish the streams, add them and the fixed arrays to the zip, close it,
// then commit the name. Clearing `started` first makes a second call return 0 without touching the
// output.
int npzDatasetWriterFinish(npzDatasetWriter& writer) {
  if (!writer.started) return 0;
  writer.started = false;
  npyStream* streams[] = {&writer.keypoints2D, &writer.visibility, &writer.keypoints3D,
                          &writer.frame, &writer.sourceIndex};
  // Paired with `streams` by position; reordering one list without the other would store arrays
  // under the wrong names.
  const char* streamNames[] = {"keypoints_2d.npy", "visibility.npy", "keypoints_3d.npy",
                               "frame.npy", "source.npy"};
  for (npyStream* stream : streams) {
    if (!writer.failed && !npyStreamFinish(*stream)) noteStreamFailure(writer, *stream);
  }
  if (writer.failed) {
    shardFileDiscard(writer.output);
    return 0;
  }
  int zipError = 0;
  // The output file was already created by the start call, so ZIP_TRUNCATE makes libzip ignore its
  // present content instead of trying to read it as an archive.
  zip_t* archive =
      zip_open(writer.output.temporaryPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
  if (archive == nullptr) {
    // Without an archive handle there is nothing to ask for a message, so the text is made from
    // the bare error code.
    zip_error_t error;
    zip_error_init_with_code(&error, zipError);
    writer.zipFailure = zip_error_strerror(&error);
    zip_error_fini(&error);
    noteFailure(writer, EIO);
    shardFileDiscard(writer.output);
    return 0;
  }
  // The members' bytes stay here until the archive is closed.
  const std::vector<std::pair<std::string, std::string>> fixed = fixedMembers(writer);
  bool added = true;
  for (std::size_t s = 0; s < std::size(streams) && added; s++) {
    std::FILE* file = npyStreamRelease(*streams[s]);
    // Start 0 and length -1 take the file from its beginning to its end. libzip reads it during
    // zip_close, not here.
    zip_source_t* source = zip_source_filep(archive, file, 0, -1);
    if (source == nullptr) std::fclose(file);  // else the source owns it
    added = addMember(archive, streamNames[s], source) == 1;
  }
  for (std::size_t m = 0; m < fixed.size() && added; m++) {
    const std::string& bytes = fixed[m].second;
    added = addMember(archive, fixed[m].first,
                      zip_source_buffer(archive, bytes.data(), bytes.size(), 0)) == 1;
  }
  // zip_close does the real writing and frees the archive only on success. After a failure the
  // handle is still valid, so its message is read first and zip_discard then frees it; the other
  // order would read freed memory.
  if (!added || zip_close(archive) != 0) {
    writer.zipFailure = zip_strerror(archive);
    zip_discard(archive);
    noteFailure(writer, EIO);
    shardFileDiscard(writer.output);
    return 0;
  }
  if (!shardFileCommitUnderFreeName(writer.output, writer.directory, writer.baseName,
                                    kNPZExtension)) {
    noteFailure(writer, errno);
    return 0;
  }
  return 1;
}

// Closes whatever files the streams still hold. The recorded error is kept, so the failure text
// can still be asked for afterwards.
void npzDatasetWriterDiscard(npzDatasetWriter& writer) {
  writer.started = false;
  for (npyStream* stream : {&writer.keypoints2D, &writer.visibility, &writer.keypoints3D,
                            &writer.frame, &writer.sourceIndex}) {
    std::FILE* file = npyStreamRelease(*stream);
    // A stream may have no file to hand over, and fclose must not be given null.
    if (file != nullptr) std::fclose(file);
  }
  shardFileDiscard(writer.output);
}

// libzip's message comes first because a zip failure is recorded only as a general EIO in `error`.
std::string npzDatasetWriterFailure(const npzDatasetWriter& writer) {
  if (!writer.zipFailure.empty()) return writer.zipFailure;
  return std::strerror(writer.error != 0 ? writer.error : EIO);
}
