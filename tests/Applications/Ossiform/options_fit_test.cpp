// --fit2D run as a user runs it: the example motion's own 2D dump fitted back
// from its first frame, the options after the fit working on the fitted
// motion, the confidence rule, and bad keypoint input refused with nothing
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

using Words = std::vector<std::string>;

constexpr unsigned int kFrames = 24;

// The MOTION rows of a BVH file the tool wrote, as numbers.
std::vector<std::vector<double>> motionRows(const fs::path& bvh) {
  std::istringstream text(readFile(bvh));
  std::string line;
  while (std::getline(text, line) && line.rfind("Frame Time:", 0) != 0) {
  }
  std::vector<std::vector<double>> rows;
  while (std::getline(text, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    double value = 0;
    while (fields >> value) row.push_back(value);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

std::string hierarchyOf(const fs::path& bvh) {
  const std::string text = readFile(bvh);
  return text.substr(0, text.find("MOTION"));
}

std::string firstLine(const fs::path& file) {
  const std::string text = readFile(file);
  return text.substr(0, text.find('\n'));
}

class Fit2D : public testing::Test {
 protected:
  void SetUp() override {
    dir = makeScratchDirectory("fit2d");
    example = exampleMotion().string();
    // The keypoints: the first frames of the example, dumped in 2D.
    const ProgramResult dump =
        runOssiform({"--from", example, "--maxFrames", std::to_string(kFrames), "--csv",
                     dir.string(), "keys.csv", "2d"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    keypoints = dir / "2d_keys.csv";
    ASSERT_EQ(readCsvRows(keypoints).size(), kFrames);
  }
  void TearDown() override { fs::remove_all(dir); }

  ProgramResult fit(const fs::path& keys, const Words& after) {
    Words words = {"--from", example, "--fit2D", keys.string()};
    words.insert(words.end(), after.begin(), after.end());
    return runOssiform(words);
  }

  fs::path dir;
  std::string example;
  fs::path keypoints;
};

TEST_F(Fit2D, TheExamplesOwnKeypointsFitBackCloseToThem) {
  const fs::path fitted = dir / "fitted.bvh";
  const fs::path report = dir / "report.csv";
  const ProgramResult run =
      fit(keypoints, {"--fitReport", report.string(), "--bvh", fitted.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.err, "Fitted 24 frames to " + keypoints.string()));

  // One frame per keypoint frame, on the skeleton of --from.
  const fs::path original = dir / "original.bvh";
  ASSERT_EQ(runOssiform({"--from", example, "--bvh", original.string()}).status, 0);
  EXPECT_EQ(hierarchyOf(fitted), hierarchyOf(original));
  ASSERT_EQ(motionRows(fitted).size(), kFrames);

  // The fitted motion's own 2D dump lies close to the keypoints: the median
  // distance of all keypoints (the fingers, which only the wrists turn,
  // included) below 0.75 pixels (it is about 0.39), none of the frames' means
  // above 1.5 (the largest is about 0.81).
  ASSERT_EQ(runOssiform({"--from", fitted.string(), "--csv", dir.string(), "refit.csv", "2d"})
                .status,
            0);
  const auto want = readCsvRows(keypoints);
  const auto got = readCsvRows(dir / "2d_refit.csv");
  ASSERT_EQ(got.size(), want.size());
  std::vector<double> distances;
  for (std::size_t f = 0; f < want.size(); ++f) {
    ASSERT_EQ(got[f].size(), want[f].size());
    double frameSum = 0;
    for (std::size_t c = 0; c + 2 < want[f].size(); c += 3) {
      const double dx = (got[f][c] - want[f][c]) * 1920.0;
      const double dy = (got[f][c + 1] - want[f][c + 1]) * 1080.0;
      distances.push_back(std::hypot(dx, dy));
      frameSum += distances.back();
    }
    EXPECT_LT(frameSum / static_cast<double>(want[f].size() / 3), 1.5) << "frame " << f;
  }
  std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
  EXPECT_LT(distances[distances.size() / 2], 0.75);

  // The report: a row per frame in order; no fit ends worse than it started.
  EXPECT_EQ(firstLine(report),
            "frame,keypoints_used,error_before_px,error_after_px,iterations,milliseconds,"
            "kept_previous");
  const auto rows = readCsvRows(report);
  ASSERT_EQ(rows.size(), kFrames);
  for (std::size_t f = 0; f < rows.size(); ++f) {
    ASSERT_EQ(rows[f].size(), 7u);
    EXPECT_EQ(rows[f][0], static_cast<double>(f));
    EXPECT_GT(rows[f][1], 4.0);
    EXPECT_LE(rows[f][3], rows[f][2]);
    EXPECT_EQ(rows[f][6], 0.0);
  }
}

TEST_F(Fit2D, NoisyKeypointsWithSomeDroppedStillFitCloseToTheClipsOwn) {
  // Gaussian noise of 2 pixels on every keypoint and 10% of them dropped
  // (0,0,0), drawn from a fixed seed.
  std::mt19937 random(25);
  std::normal_distribution<double> noise(0.0, 2.0);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  const auto clean = readCsvRows(keypoints);
  std::string text = firstLine(keypoints) + "\n";
  char number[32];
  for (const auto& row : clean) {
    for (std::size_t c = 0; c + 2 < row.size(); c += 3) {
      const bool dropped = share(random) < 0.1;
      const double x = dropped ? 0 : row[c] + noise(random) / 1920.0;
      const double y = dropped ? 0 : row[c + 1] + noise(random) / 1080.0;
      std::snprintf(number, sizeof number, "%s%.6f,%.6f,%d", c ? "," : "", x, y,
                    dropped ? 0 : static_cast<int>(row[c + 2]));
      text += number;
    }
    text += "\n";
  }
  const fs::path noisy = dir / "noisy.csv";
  writeFile(noisy, text);
  const fs::path fitted = dir / "fitted.bvh";
  const ProgramResult run = fit(noisy, {"--bvh", fitted.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(runOssiform({"--from", fitted.string(), "--csv", dir.string(), "refit.csv", "2d"})
                .status,
            0);
  // Against the clean keypoints: the median distance below 2.5 pixels (it
  // is about 1.76 here; the noise alone puts a keypoint 2.5 pixels away on
  // average).
  const auto got = readCsvRows(dir / "2d_refit.csv");
  ASSERT_EQ(got.size(), clean.size());
  std::vector<double> distances;
  for (std::size_t f = 0; f < clean.size(); ++f)
    for (std::size_t c = 0; c + 2 < clean[f].size(); c += 3)
      distances.push_back(std::hypot((got[f][c] - clean[f][c]) * 1920.0,
                                     (got[f][c + 1] - clean[f][c + 1]) * 1080.0));
  std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
  EXPECT_LT(distances[distances.size() / 2], 2.5);
}

TEST_F(Fit2D, TheOptionsAfterTheFitWorkOnTheFittedMotion) {
  const fs::path whole = dir / "whole.bvh";
  const fs::path cut = dir / "cut.bvh";
  ASSERT_EQ(fit(keypoints, {"--bvh", whole.string()}).status, 0);
  const ProgramResult run = fit(keypoints, {"--maxFrames", "5", "--bvh", cut.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto all = motionRows(whole);
  const auto first = motionRows(cut);
  ASSERT_EQ(first.size(), 5u);
  for (std::size_t f = 0; f < first.size(); ++f) EXPECT_EQ(first[f], all[f]) << "frame " << f;
}

TEST_F(Fit2D, AFrameWithTooFewConfidentKeypointsKeepsThePoseBeforeIt) {
  // Every keypoint of frame 3 gets the confidence 0.05.
  std::istringstream text(readFile(keypoints));
  std::string line, changed;
  for (unsigned int l = 0; std::getline(text, line); ++l) {
    if (l == 4) {
      std::vector<std::string> fields;
      std::istringstream row(line);
      for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
      for (std::size_t c = 2; c < fields.size(); c += 3) fields[c] = "0.05";
      line.clear();
      for (std::size_t c = 0; c < fields.size(); ++c) line += (c ? "," : "") + fields[c];
    }
    changed += line + "\n";
  }
  const fs::path unsure = dir / "unsure.csv";
  writeFile(unsure, changed);

  const fs::path kept = dir / "kept.bvh";
  const fs::path keptReport = dir / "kept.csv";
  ASSERT_EQ(fit(unsure, {"--fitReport", keptReport.string(), "--bvh", kept.string()}).status, 0);
  const auto keptRows = motionRows(kept);
  ASSERT_EQ(keptRows.size(), kFrames);
  EXPECT_EQ(keptRows[3], keptRows[2]);
  const auto keptReportRows = readCsvRows(keptReport);
  ASSERT_EQ(keptReportRows.size(), kFrames);
  EXPECT_EQ(keptReportRows[3][1], 0.0);
  EXPECT_EQ(keptReportRows[3][6], 1.0);
  EXPECT_EQ(keptReportRows[2][6], 0.0);

  // A lower minimum after --fit2D still applies to it: frame 3 is fitted.
  const fs::path fitted = dir / "fitted.bvh";
  const fs::path fittedReport = dir / "fitted.csv";
  ASSERT_EQ(fit(unsure, {"--minConfidence", "0.01", "--fitReport", fittedReport.string(),
                         "--bvh", fitted.string()})
                .status,
            0);
  const auto fittedReportRows = readCsvRows(fittedReport);
  ASSERT_EQ(fittedReportRows.size(), kFrames);
  EXPECT_EQ(fittedReportRows[3][1], keptReportRows[2][1]);
  EXPECT_EQ(fittedReportRows[3][6], 0.0);
  EXPECT_NE(motionRows(fitted)[3], motionRows(fitted)[2]);
}

TEST_F(Fit2D, SmoothingFiltersTheFittedMotionOverTime) {
  const fs::path plain = dir / "plain.bvh";
  const fs::path smooth = dir / "smooth.bvh";
  ASSERT_EQ(fit(keypoints, {"--bvh", plain.string()}).status, 0);
  const ProgramResult run =
      fit(keypoints, {"--smooth", "butterworth", "3", "2", "--bvh", smooth.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The sum of squared second differences over every value, the roughness a
  // low-pass takes out.
  const auto roughness = [](const std::vector<std::vector<double>>& rows) {
    double sum = 0;
    for (std::size_t f = 2; f < rows.size(); ++f)
      for (std::size_t v = 0; v < rows[f].size(); ++v) {
        const double d = rows[f][v] - 2 * rows[f - 1][v] + rows[f - 2][v];
        sum += d * d;
      }
    return sum;
  };
  const auto before = motionRows(plain);
  const auto after = motionRows(smooth);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_LT(roughness(after), 0.5 * roughness(before));

  // A cut-off above half the motion's 30 frames a second is refused.
  const fs::path out = dir / "out.bvh";
  const ProgramResult refused =
      fit(keypoints, {"--smooth", "butterworth", "20", "2", "--bvh", out.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "the cut-off must be below half the motion's rate"))
      << refused.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Fit2D, BadKeypointsEndTheRunWithNothingWritten) {
  const std::string header = firstLine(keypoints);
  const std::string row = readCsvRows(keypoints).empty() ? "" : [&] {
    const std::string text = readFile(keypoints);
    const std::size_t start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
  }();
  fs::create_directory(dir / "empty");
  writeFile(dir / "nan.csv", header + "\n" + "nan" + row.substr(row.find(',')) + "\n");
  writeFile(dir / "short.csv", header + "\n" + row.substr(0, row.rfind(',')) + "\n");
  writeFile(dir / "nokeys.csv", "3DX_hip,3DY_hip,3DZ_hip\n1,2,3\n");
  writeFile(dir / "broken.json", "{\"images\": [");
  struct Case {
    std::string input;
    std::string says;
  };
  const std::vector<Case> cases = {
      {(dir / "missing.csv").string(), "No such file"},
      {(dir / "nan.csv").string(), "line 2: keypoint hip is not three finite numbers"},
      {(dir / "short.csv").string(), "line 2:"},
      {(dir / "nokeys.csv").string(), "no 2DX_ columns"},
      {(dir / "broken.json").string(), "not readable as JSON"},
      {(dir / "empty").string(), "empty"},
  };
  const fs::path out = dir / "out.bvh";
  const fs::path report = dir / "report.csv";
  for (const Case& c : cases) {
    const ProgramResult run =
        runOssiform({"--from", example, "--fit2D", c.input, "--fitReport", report.string(),
                     "--bvh", out.string(), "--csv", dir.string(), "after.csv", "2d"});
    EXPECT_EQ(run.status, 1) << c.input;
    EXPECT_TRUE(contains(run.err, c.input)) << run.err;
    EXPECT_FALSE(contains(run.err, "--haltonerror")) << run.err;
    EXPECT_TRUE(contains(run.err, c.says)) << run.err;
    EXPECT_TRUE(contains(run.err, framedError("Error while fitting the skeleton to 2D keypoints..")));
    EXPECT_FALSE(fs::exists(out)) << c.input;
    EXPECT_FALSE(fs::exists(report)) << c.input;
    EXPECT_FALSE(fs::exists(dir / "2d_after.csv")) << c.input;
  }
  // Without a skeleton to fit there is nothing to start from.
  const ProgramResult alone = runOssiform({"--fit2D", keypoints.string(), "--bvh", out.string()},
                                          dir);
  EXPECT_EQ(alone.status, 1);
  EXPECT_TRUE(contains(alone.err, "--fit2D needs the skeleton and a first frame from --from"));
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace

namespace {

// The keypoints of the first frames of the example in the BODY_25 layout, as
// the 2D CSV file and as the COCO file of the dump, and the fit of the CSV.
class Fit2DFormats : public Fit2D {
 protected:
  void SetUp() override {
    Fit2D::SetUp();
    const ProgramResult dump =
        runOssiform({"--from", example, "--maxFrames", std::to_string(kFrames), "--layout",
                     "body25", "--csv", dir.string(), "b25.csv", "2d", "--coco"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    csv = dir / "2d_b25.csv";
    coco = dir / "b25.coco.json";
    ASSERT_TRUE(fs::exists(coco));
    fromCSV = dir / "csv.bvh";
    const ProgramResult run = fit(csv, {"--layout", "body25", "--bvh", fromCSV.string()});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  fs::path csv, coco, fromCSV;
};

// One OpenPose file per row of a 2D CSV file: the positions scaled to pixels
// as floats, as the CSV reader scales them, the visibility as confidence.
void writeOpenPoseFrames(const fs::path& csvFile, const fs::path& folder) {
  fs::create_directory(folder);
  std::istringstream text(readFile(csvFile));
  std::string line;
  std::getline(text, line);
  for (unsigned int frame = 0; std::getline(text, line); ++frame) {
    std::vector<float> values;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ',');) values.push_back(std::stof(field));
    std::string flat;
    char number[96];
    for (std::size_t k = 0; k + 2 < values.size(); k += 3) {
      const float x = values[k] * 1920.0f;
      const float y = values[k + 1] * 1080.0f;
      std::snprintf(number, sizeof number, "%s%.9g,%.9g,%g", k ? "," : "", static_cast<double>(x),
                    static_cast<double>(y), static_cast<double>(values[k + 2]));
      flat += number;
    }
    char name[64];
    std::snprintf(name, sizeof name, "clip_%012u_keypoints.json", frame);
    writeFile(folder / name,
              "{\"version\":1.3,\"people\":[{\"person_id\":[-1],\"pose_keypoints_2d\":[" + flat +
                  "]}]}");
  }
}

TEST_F(Fit2DFormats, OpenPoseFramesGiveTheFitOfTheCSVFile) {
  const fs::path folder = dir / "openpose";
  writeOpenPoseFrames(csv, folder);
  const fs::path out = dir / "openpose.bvh";
  // BODY_25 is the layout of OpenPose frames when none is given.
  const ProgramResult run = fit(folder, {"--bvh", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(out), readFile(fromCSV));
}

TEST_F(Fit2DFormats, TheCOCOFileOfTheDumpFitsAsCloseAsTheCSVFile) {
  const fs::path out = dir / "coco.bvh";
  const ProgramResult run = fit(coco, {"--layout", "body25", "--bvh", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The COCO file holds the pixels unrounded, the CSV file rounded to a
  // millionth of the image, and a 2D fit does not settle every angle (the
  // twist of an upper arm about itself moves no keypoint): the two motions
  // differ, but their keypoints lie as close to the dump's.
  const auto median = [&](const fs::path& bvh, const std::string& name) {
    const ProgramResult dump = runOssiform(
        {"--from", bvh.string(), "--layout", "body25", "--csv", dir.string(), name, "2d"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    const auto got = readCsvRows(dir / ("2d_" + name));
    const auto want = readCsvRows(csv);
    std::vector<double> distances;
    for (std::size_t f = 0; f < want.size() && f < got.size(); ++f)
      for (std::size_t c = 0; c + 2 < want[f].size() && c + 2 < got[f].size(); c += 3)
        if (want[f][c + 2] != 0.0)
          distances.push_back(std::hypot((got[f][c] - want[f][c]) * 1920.0,
                                         (got[f][c + 1] - want[f][c + 1]) * 1080.0));
    EXPECT_FALSE(distances.empty());
    if (distances.empty()) return 1e9;
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2,
                     distances.end());
    return distances[distances.size() / 2];
  };
  const double ofCSV = median(fromCSV, "ofcsv.csv");
  const double ofCOCO = median(out, "ofcoco.csv");
  EXPECT_LT(ofCSV, 1.0);  // about 0.66
  EXPECT_NEAR(ofCOCO, ofCSV, 0.1);
}

TEST_F(Fit2DFormats, AFileWithFewerKeypointsThanTheLayoutIsRefused) {
  // Frame 2 of the OpenPose folder holds 24 of the 25 keypoints.
  const fs::path folder = dir / "openpose";
  writeOpenPoseFrames(csv, folder);
  const fs::path shortFrame = folder / "clip_000000000002_keypoints.json";
  std::string text = readFile(shortFrame);
  const std::size_t end = text.find("]}]}");
  std::size_t cut = end;
  for (int commas = 0; commas < 3; --cut)
    if (text[cut - 1] == ',') ++commas;
  writeFile(shortFrame, text.substr(0, cut) + text.substr(end));
  // The CSV file with the coco17 layout, whose names it lacks.
  const fs::path out = dir / "out.bvh";
  struct Case {
    Words words;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--fit2D", folder.string()}, shortFrame.string() + ": 24 keypoints where the layout has 25"},
      {{"--fit2D", csv.string(), "--layout", "coco17"}, csv.string() + ": the keypoints lack nose"},
  };
  for (const Case& c : cases) {
    Words words = {"--from", example};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.insert(words.end(), {"--bvh", out.string()});
    const ProgramResult run = runOssiform(words);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, c.says)) << run.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// The round trip on real captures: each placed 1920 x 1080 in front of the
// default camera with its first frame's body a third of the image high, its
// BODY_25 keypoints fitted back from that frame and compared with the
// capture. The margins stand above what the fit reaches (the bench's table
// has the full figures): a leg whose depth the 2D keypoints leave two ways
// (mocapbank_455f's left leg while the body bends over, 5.1% of the height
// before the fit tried the mirrored legs) must come back to the capture's.
class Fit2DRealCaptures : public testing::Test {
 protected:
  void SetUp() override { dir = makeScratchDirectory("fit2dreal"); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The rows of a CSV file the tool wrote; an empty field is not a number.
std::vector<std::vector<double>> numberRows(const fs::path& file) {
  std::istringstream text(readFile(file));
  std::string line;
  std::getline(text, line);
  std::vector<std::vector<double>> rows;
  while (std::getline(text, line)) {
    std::vector<double> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ','))
      row.push_back(field.empty() ? std::nan("") : std::stod(field));
    rows.push_back(row);
  }
  return rows;
}

TEST_F(Fit2DRealCaptures, Body25KeypointsFitBackInsideTheMargins) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  struct Case {
    const char* file;
    unsigned int frames;  // before the body leaves the image
    double median2D;      // pixels against the capture's keypoints
    double mpjpe;         // percent of the skeleton's height
  };
  // Reached: 0.16 px and 3.3%, 0.22 px and 1.8%, 0.28 px and 3.9% (before
  // each frame's pose was refined as a whole: 0.28 px and 3.3%, 0.66 px and
  // 2.2%, 0.62 px and 5.0%).
  for (const Case c : {Case{"mocapbank_455f.bvh", 455, 0.3, 3.8},
                       Case{"walk_xyz_order.bvh", 220, 0.4, 2.4},
                       Case{"mixamo_walk_69f.bvh", 69, 0.5, 4.6}}) {
    SCOPED_TRACE(c.file);
    const std::string bvh = (data / c.file).string();
    // The first frame's joints: the body's height and where it stands.
    ASSERT_EQ(runOssiform({"--from", bvh, "--maxFrames", "1", "--nofilter", "--csv",
                           dir.string(), "first.csv", "3d"})
                  .status,
              0);
    const auto first = numberRows(dir / "3d_first.csv").at(0);
    double low[3] = {1e30, 1e30, 1e30}, high[3] = {-1e30, -1e30, -1e30}, mean[3] = {0, 0, 0};
    for (std::size_t i = 0; i + 2 < first.size(); i += 3)
      for (std::size_t k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], first[i + k]);
        high[k] = std::max(high[k], first[i + k]);
        mean[k] += first[i + k] / static_cast<double>(first.size() / 3);
      }
    const double height = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    // 582.5292 pixels of focal length: a third of 1080 pixels high.
    const double depth = 582.5292 * height / 360.0;
    const double offset[3] = {-mean[0], -mean[1], -depth - mean[2]};
    Words place = {"--from", bvh, "--offsetPositionRotation"};
    char word[32];
    for (const double v : offset) {
      std::snprintf(word, sizeof word, "%.4f", -10.0 * v);  // stored as the negated tenth
      place.push_back(word);
    }
    place.insert(place.end(), {"0", "0", "0", "--maxFrames", std::to_string(c.frames)});
    Words dump = place;
    dump.insert(dump.end(), {"--layout", "body25", "--nofilter", "--csv", dir.string(),
                             "capture.csv", "2d+3d"});
    ASSERT_EQ(runOssiform(dump).status, 0);
    Words fitWords = place;
    const fs::path fitted = dir / "fitted.bvh";
    fitWords.insert(fitWords.end(), {"--fit2D", (dir / "2d_capture.csv").string(), "--layout",
                                     "body25", "--bvh", fitted.string()});
    const ProgramResult run = runOssiform(fitWords);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(runOssiform({"--from", fitted.string(), "--layout", "body25", "--nofilter",
                           "--csv", dir.string(), "fit.csv", "2d+3d"})
                  .status,
              0);
    const auto want2D = numberRows(dir / "2d_capture.csv"), got2D = numberRows(dir / "2d_fit.csv");
    const auto want3D = numberRows(dir / "3d_capture.csv"), got3D = numberRows(dir / "3d_fit.csv");
    ASSERT_EQ(got2D.size(), c.frames);
    ASSERT_EQ(want2D.size(), c.frames);
    std::vector<double> distances;
    double sum = 0;
    unsigned int joints = 0;
    for (std::size_t f = 0; f < c.frames; ++f) {
      for (std::size_t i = 0; i + 2 < want2D[f].size(); i += 3)
        if (want2D[f][i + 2] > 0)
          distances.push_back(std::hypot((got2D[f][i] - want2D[f][i]) * 1920.0,
                                         (got2D[f][i + 1] - want2D[f][i + 1]) * 1080.0));
      for (std::size_t i = 0; i + 2 < want3D[f].size(); i += 3) {
        const double d = std::hypot(got3D[f][i] - want3D[f][i], got3D[f][i + 1] - want3D[f][i + 1],
                                    got3D[f][i + 2] - want3D[f][i + 2]);
        if (std::isnan(d)) continue;
        sum += d;
        ++joints;
      }
    }
    ASSERT_FALSE(distances.empty());
    ASSERT_GT(joints, 0u);
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    EXPECT_LT(distances[distances.size() / 2], c.median2D);
    EXPECT_LT(100.0 * sum / joints / height, c.mpjpe);
    for (const char* name : {"3d_first.csv", "2d_capture.csv", "3d_capture.csv", "2d_fit.csv",
                             "3d_fit.csv"})
      fs::remove(dir / name);
  }
}

}  // namespace
