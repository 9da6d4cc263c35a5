/*
 * Brings three file forms to one track: names, a frame count and a flat array of x, y, confidence
 * triples. fitLoadKeypoints picks the reader from the path, reads the bytes with fitReadWholeFile
 * and passes them on; the readers themselves open nothing. CSV text goes through CSVRecords record
 * by record, while both JSON forms are parsed whole and checked member by member. Values are
 * gathered in local vectors and moved into the track as the last step, so a failure leaves it
 * empty. Confidences end up between 0 and 1 in all three forms.
 */
#include "MotionCaptureLoader/fit/fitKeypoints.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "TrajectoryParser/InputParser_C.h"

namespace {

using nlohmann::json;

std::string lineOf(const std::string& fileName, std::size_t line) {
  return fileName + " line " + std::to_string(line);
}

// Reads the CSV records of a text one after the other: fields separated by
// commas, records by line ends (LF or CRLF); a field in double quotes may hold
// commas, line ends and doubled quotes (the dump quotes a source file name so).
struct CSVRecords {
  // A view, not a copy: the bytes must outlive the reader.
  std::string_view text;
  std::size_t at = 0;
  std::size_t line = 0;  // the line the last record started on, from 1
  std::size_t nextLine = 1;
  // The next record's fields; false at the end of the text or, with `broken`
  // set, at a quoted field that does not end.
  bool next(std::vector<std::string>* fields, bool* broken) {
    fields->clear();
    *broken = false;
    // A text that ends with a line end stops here, so the final line end does not produce an extra
    // empty record.
    if (at >= text.size()) return false;
    line = nextLine;
    std::string field;
    while (true) {
      // A quote opens a quoted field only as the field's first character; further on it is kept as
      // an ordinary character. Text after the closing quote is added to the same field, so "a"b
      // reads as ab.
      if (at < text.size() && text[at] == '"') {
        ++at;
        while (true) {
          if (at >= text.size()) {
            *broken = true;
            return false;
          }
          const char c = text[at++];
          if (c == '"') {
            // Two quotes in a row stand for one and the field goes on: "a""b" reads as a"b. A
            // single quote closes it.
            if (at < text.size() && text[at] == '"') {
              field.push_back('"');
              ++at;
              continue;
            }
            break;
          }
          if (c == '\n') ++nextLine;
          field.push_back(c);
        }
      }
      while (at < text.size() && text[at] != ',' && text[at] != '\n') field.push_back(text[at++]);
      if (at < text.size() && text[at] == ',') {
        fields->push_back(std::move(field));
        // A moved-from string has an unspecified value, so it is emptied before the next field is
        // collected.
        field.clear();
        ++at;
        continue;
      }
      // Drops the CR of a CRLF line end. Left in place, it would become part of the last header
      // name, and a final visible_ column would no longer match its keypoint.
      if (!field.empty() && field.back() == '\r') field.pop_back();
      fields->push_back(std::move(field));
      // The last record may lack a line end; it is still returned, and the next call finds the end
      // of the text.
      if (at < text.size()) ++at;  // the line end
      ++nextLine;
      return true;
    }
  }
};

// A whole field as a finite float, read by the number rule of the files.
bool finiteNumber(const std::string& field, float* value) {
  // The field has to pass as a number in full before it is parsed, and the output is written only
  // on success.
  if (!InputParser_IsWholeNumber(field, true)) return false;
  const float parsed = InputParser_RealRule(field);
  if (!std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// A JSON number as a finite float.
bool finiteJSONNumber(const json& value, float* out) {
  if (!value.is_number()) return false;
  // The range is tested on the double, because converting a double beyond the range of float is
  // undefined. A value such as 1e39 is rejected here instead of reaching the cast.
  const double number = value.get<double>();
  if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
    return false;
  *out = static_cast<float>(number);
  return std::isfinite(*out);
}

bool parseJSON(std::string_view bytes, const std::string& fileName, json* document,
               std::string* error) {
  *document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  // Exceptions are turned off in the parse call, so malformed text comes back as a discarded value
  // that has to be tested before any use.
  if (document->is_discarded()) {
    *error = fileName + ": not readable as JSON";
    return false;
  }
  return true;
}

// Maps a COCO v to a confidence: -1 and 0 give 0, 0.4 stays 0.4, and 1 and 2 both give 1.
float cocoConfidence(float v) {
  if (v <= 0.0f) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

}  // namespace

// The header is reduced to the starting columns of its keypoint triples, and each later record
// that is not an empty line then becomes one frame. Because the header is matched by name, extra
// columns may stand before, between or after the triples.
bool fitReadKeypointCSV(std::string_view bytes, const std::string& fileName, float width,
                        float height, fitKeypointTrack* track, std::string* error) {
  *track = fitKeypointTrack{};
  CSVRecords records{bytes};
  std::vector<std::string> header;
  bool broken = false;
  if (!records.next(&header, &broken)) {
    *error = broken ? lineOf(fileName, 1) + ": a quoted field does not end"
                    : fileName + ": the file is empty";
    return false;
  }
  // Column of each keypoint's X; its Y and visibility follow it.
  std::vector<std::size_t> columns;
  std::vector<std::string> names;
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (!startsWith(header[c], "2DX_")) continue;
    const std::string name = header[c].substr(4);
    // The bound is tested first, so the two following header fields exist when they are compared.
    if (c + 2 >= header.size() || header[c + 1] != "2DY_" + name ||
        header[c + 2] != "visible_" + name) {
      *error = lineOf(fileName, 1) + ": column " + std::to_string(c + 1) + " (" + header[c] +
               ") is not followed by its 2DY_ and visible_ columns";
      return false;
    }
    columns.push_back(c);
    names.push_back(name);
    // Skips the two columns just matched; the loop's own step moves past the third. With
    // "source,frame,2DX_hip,2DY_hip,visible_hip" the triple starts at column index 2 and the
    // search resumes at 5.
    c += 2;
  }
  if (names.empty()) {
    *error = lineOf(fileName, 1) + ": no 2DX_ columns, not a 2D keypoint file";
    return false;
  }
  std::vector<float> values;
  unsigned int frames = 0;
  std::vector<std::string> fields;
  while (records.next(&fields, &broken)) {
    const std::size_t line = records.line;
    // The header has at least three columns by now, so a record of one empty field cannot be a
    // frame.
    if (fields.size() == 1 && fields[0].empty()) continue;  // an empty line
    // Equal field counts also keep the two columns after each entry of columns within the record.
    if (fields.size() != header.size()) {
      *error = lineOf(fileName, line) + ": " + std::to_string(fields.size()) +
               " fields where the header has " + std::to_string(header.size());
      return false;
    }
    for (std::size_t k = 0; k < columns.size(); ++k) {
      float x = 0, y = 0, visible = 0;
      if (!finiteNumber(fields[columns[k]], &x) || !finiteNumber(fields[columns[k] + 1], &y) ||
          !finiteNumber(fields[columns[k] + 2], &visible)) {
        *error = lineOf(fileName, line) + ": keypoint " + names[k] +
                 " is not three finite numbers";
        return false;
      }
      const bool missing = x == 0.0f && y == 0.0f && visible == 0.0f;
      // Normalised to pixels: with a 1920 x 1080 image, 0.5,0.25,1 becomes 960, 270 and confidence
      // 1.
      values.push_back(x * width);
      values.push_back(y * height);
      values.push_back(missing ? 0.0f : std::clamp(visible, 0.0f, 1.0f));
    }
    if (frames == std::numeric_limits<unsigned int>::max()) {
      *error = fileName + ": too many rows";
      return false;
    }
    ++frames;
  }
  // The record reader returns false both at the end of the text and at an unclosed quote. Without
  // this test a file cut off inside a quoted field would pass as a shorter clip.
  if (broken) {
    *error = lineOf(fileName, records.line) + ": a quoted field does not end";
    return false;
  }
  if (frames == 0) {
    *error = fileName + ": the file has a header but no frames";
    return false;
  }
  track->names = std::move(names);
  track->frames = frames;
  track->values = std::move(values);
  track->source = fileName;
  return true;
}

// A failure midway can leave part of this frame in `values`, so the caller has to drop the vector
// on false, as fitLoadKeypoints does by keeping it local.
bool fitReadOpenPoseFrame(std::string_view bytes, const std::string& fileName,
                          std::size_t keypoints, std::vector<float>* values, std::string* error) {
  json document;
  if (!parseJSON(bytes, fileName, &document, error)) return false;
  if (!document.is_object() || !document.contains("people") || !document["people"].is_array()) {
    *error = fileName + ": no \"people\" array";
    return false;
  }
  const json& people = document["people"];
  if (people.empty()) {
    // The zeros hold the frame's place. Without them the later frames would move up and no longer
    // agree with the frame count, which the loader takes from the number of files.
    values->insert(values->end(), keypoints * 3, 0.0f);
    return true;
  }
  const json& person = people[0];
  // The member is tested with contains first, because reading a missing key of a const JSON object
  // with [] is undefined.
  if (!person.is_object() || !person.contains("pose_keypoints_2d") ||
      !person["pose_keypoints_2d"].is_array()) {
    *error = fileName + ": people[0] has no \"pose_keypoints_2d\" array";
    return false;
  }
  const json& flat = person["pose_keypoints_2d"];
  // More numbers than needed are accepted and the rest ignored: for 18 keypoints, the first 54 of
  // 75 are read.
  if (flat.size() < keypoints * 3) {
    *error = fileName + ": " + std::to_string(flat.size() / 3) + " keypoints where the layout has " +
             std::to_string(keypoints);
    return false;
  }
  for (std::size_t k = 0; k < keypoints; ++k) {
    float x = 0, y = 0, c = 0;
    if (!finiteJSONNumber(flat[3 * k], &x) || !finiteJSONNumber(flat[3 * k + 1], &y) ||
        !finiteJSONNumber(flat[3 * k + 2], &c)) {
      *error = fileName + ": keypoint " + std::to_string(k) + " is not three finite numbers";
      return false;
    }
    values->push_back(x);
    values->push_back(y);
    values->push_back(std::clamp(c, 0.0f, 1.0f));
  }
  return true;
}

// Works in two passes: the images fix the number of each frame, then the annotations fill the
// frames in whatever order they come.
bool fitReadCOCOKeypoints(std::string_view bytes, const std::string& fileName,
                          fitKeypointTrack* track, std::string* error) {
  *track = fitKeypointTrack{};
  json document;
  if (!parseJSON(bytes, fileName, &document, error)) return false;
  if (!document.is_object()) {
    *error = fileName + ": not a COCO keypoints object";
    return false;
  }
  for (const char* key : {"images", "annotations", "categories"}) {
    if (!document.contains(key) || !document[key].is_array()) {
      *error = fileName + ": no \"" + key + "\" array";
      return false;
    }
  }
  // The person category: its keypoint names.
  const json* category = nullptr;
  // The first category with a keypoints array is taken; its name and id are not looked at.
  for (const json& c : document["categories"])
    if (c.is_object() && c.contains("keypoints") && c["keypoints"].is_array()) {
      category = &c;
      break;
    }
  if (category == nullptr || (*category)["keypoints"].empty()) {
    *error = fileName + ": no category with keypoint names";
    return false;
  }
  std::vector<std::string> names;
  for (const json& name : (*category)["keypoints"]) {
    if (!name.is_string()) {
      *error = fileName + ": a keypoint name is not a string";
      return false;
    }
    names.push_back(name.get<std::string>());
  }
  const std::size_t keypoints = names.size();

  // Frames in the order of the images.
  std::map<long long, unsigned int> frameOfImage;
  const json& images = document["images"];
  if (images.empty()) {
    *error = fileName + ": no images";
    return false;
  }
  // Keeps both the frame count and the number of values within an unsigned int. With 17 keypoints
  // the limit is 4294967295 / 52, or 82595524 images.
  if (images.size() > std::numeric_limits<unsigned int>::max() / (keypoints * 3 + 1)) {
    *error = fileName + ": too many images";
    return false;
  }
  for (const json& image : images) {
    if (!image.is_object() || !image.contains("id") || !image["id"].is_number_integer()) {
      *error = fileName + ": an image without an integer \"id\"";
      return false;
    }
    const long long id = image["id"].get<long long>();
    // The map's size before the insertion is the next frame number, so ids 7 and 3, in that order,
    // become frames 0 and 1 although the map sorts by id.
    const unsigned int frame = static_cast<unsigned int>(frameOfImage.size());
    if (!frameOfImage.emplace(id, frame).second) {
      *error = fileName + ": image id " + std::to_string(id) + " appears twice";
      return false;
    }
  }
  const unsigned int frames = static_cast<unsigned int>(frameOfImage.size());
  // Starts at zero, so an image without an annotation stays a frame whose keypoints all have
  // confidence 0.
  std::vector<float> values(static_cast<std::size_t>(frames) * keypoints * 3, 0.0f);
  std::vector<unsigned char> annotated(frames, 0);
  for (const json& annotation : document["annotations"]) {
    if (!annotation.is_object() || !annotation.contains("image_id") ||
        !annotation["image_id"].is_number_integer() || !annotation.contains("keypoints") ||
        !annotation["keypoints"].is_array()) {
      *error = fileName + ": an annotation without an integer \"image_id\" and \"keypoints\"";
      return false;
    }
    const long long id = annotation["image_id"].get<long long>();
    const auto found = frameOfImage.find(id);
    if (found == frameOfImage.end()) {
      *error = fileName + ": an annotation of image " + std::to_string(id) +
               ", which is not among the images";
      return false;
    }
    const unsigned int frame = found->second;
    const json& flat = annotation["keypoints"];
    if (flat.size() != keypoints * 3) {
      *error = fileName + ": the annotation of image " + std::to_string(id) + " has " +
               std::to_string(flat.size()) + " numbers where " + std::to_string(keypoints) +
               " keypoints need " + std::to_string(keypoints * 3);
      return false;
    }
    // Comes after the checks of image id and length, so a further annotation of the same image
    // must still pass those, but its numbers are not read.
    if (annotated[frame]) continue;  // one person per frame: the first
    annotated[frame] = 1;
    float* out = values.data() + static_cast<std::size_t>(frame) * keypoints * 3;
    for (std::size_t k = 0; k < keypoints; ++k) {
      float x = 0, y = 0, v = 0;
      if (!finiteJSONNumber(flat[3 * k], &x) || !finiteJSONNumber(flat[3 * k + 1], &y) ||
          !finiteJSONNumber(flat[3 * k + 2], &v)) {
        *error = fileName + ": keypoint " + names[k] + " of image " + std::to_string(id) +
                 " is not three finite numbers";
        return false;
      }
      out[3 * k] = x;
      out[3 * k + 1] = y;
      out[3 * k + 2] = cocoConfidence(v);
    }
  }
  track->names = std::move(names);
  track->frames = frames;
  track->values = std::move(values);
  track->source = fileName;
  return true;
}

bool fitListOpenPoseFolder(const std::string& folder, std::vector<std::string>* files,
                           std::string* error) {
  files->clear();
  std::error_code failure;
  std::filesystem::directory_iterator entries(folder, failure);
  if (failure) {
    *error = folder + ": " + failure.message();
    return false;
  }
  for (const auto& entry : entries) {
    std::error_code kind;
    // The error code overload skips an entry whose kind cannot be read instead of throwing. The
    // extension is compared with case, so ".JSON" files are passed over.
    if (!entry.is_regular_file(kind) || entry.path().extension() != ".json") continue;
    files->push_back(entry.path().string());
  }
  // A directory is listed in no particular order, and this order becomes the frame order. Names
  // compare as text, so frame_10.json precedes frame_2.json; numbers in names need leading zeros.
  std::sort(files->begin(), files->end());
  if (files->empty()) {
    *error = folder + ": the folder holds no .json files";
    return false;
  }
  return true;
}

bool fitReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  std::error_code failure;
  // Folders are refused up front because on some platforms opening one as a stream succeeds. A
  // path that does not exist gives false here and is reported by the open below.
  if (std::filesystem::is_directory(path, failure)) {
    *error = path + ": is a folder";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream content;
  // For an empty file this sets the fail bit of content, not of file, so the result is true with
  // empty bytes, and the CSV reader then reports the file as empty.
  content << file.rdbuf();
  if (file.bad()) {
    *error = path + ": read error";
    return false;
  }
  *bytes = std::move(content).str();
  return true;
}

bool fitKeypointsAreAFolder(const std::string& path) {
  std::error_code failure;
  return std::filesystem::is_directory(path, failure);
}

bool fitLoadKeypoints(const std::string& path, const std::vector<std::string>& openPoseNames,
                      float width, float height, fitKeypointTrack* track, std::string* error) {
  *track = fitKeypointTrack{};
  if (fitKeypointsAreAFolder(path)) {
    if (openPoseNames.empty()) {
      *error = path + ": a folder of OpenPose frames needs the names of its keypoints";
      return false;
    }
    std::vector<std::string> files;
    if (!fitListOpenPoseFolder(path, &files, error)) return false;
    // The same limit as for COCO images; it makes the cast of the file count below lossless.
    if (files.size() > std::numeric_limits<unsigned int>::max() / (openPoseNames.size() * 3 + 1)) {
      *error = path + ": too many frames";
      return false;
    }
    std::vector<float> values;
    values.reserve(files.size() * openPoseNames.size() * 3);
    for (const std::string& file : files) {
      std::string bytes;
      if (!fitReadWholeFile(file, &bytes, error)) return false;
      if (!fitReadOpenPoseFrame(bytes, file, openPoseNames.size(), &values, error)) return false;
    }
    track->names = openPoseNames;
    track->frames = static_cast<unsigned int>(files.size());
    track->values = std::move(values);
    track->source = path;
    return true;
  }
  std::string bytes;
  if (!fitReadWholeFile(path, &bytes, error)) return false;
  // The length test keeps the subtraction from wrapping on paths shorter than the ending. The
  // comparison is with case, so "a.JSON" is read as CSV.
  const bool json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
  if (json) return fitReadCOCOKeypoints(bytes, path, track, error);
  return fitReadKeypointCSV(bytes, path, width, height, track, error);
}
