// The Python module `ossiform`: the program's reader, kinematics, camera,
// edits and BVH writer over a capture held in memory, with NumPy arrays in
// and out.
//
// Memory: a Capture owns its BVH_MotionCapture. `Capture.motion` is a view of
// the capture's own values (no copy) whose base is the Capture, so the values
// live as long as any view does. None of the operations offered here
// reallocates the values (cutting frames keeps the storage), so a view taken
// before an edit still points at live memory. Every other array handed out
// owns its memory.
//
// Threads: the work runs with the interpreter lock released. Each capture has
// a reader/writer lock: computations and reads share it, edits take it alone,
// and no one holding it ever waits for the interpreter lock.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/bvh_rendererConfiguration.h"
#include "MotionCaptureLoader/calculate/bvh_framesOnThreads.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/export/bvh_to_bvh.h"
#include "MotionCaptureLoader/export/csvColumns.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "MotionCaptureLoader/keypoints/keypointLayout.h"
#include "MotionCaptureLoader/keypoints/keypointPositions.h"
#include "MotionCaptureLoader/keypoints/keypointResolver.h"
#include "PThreadWorkerPool/blockWorkerPool.h"
#include "matrix/simpleRenderer.h"

namespace py = pybind11;

namespace {

// The shared_mutex makes a capture impossible to copy or move, so it is created once by
// make_shared and passed around as CapturePointer. `lock` is mutable so that functions taking a
// const Capture can still take it for reading. `fileNames` is filled once during the load and none
// of the edits here rewrite it, so it keeps the file's spelling after `motion` has been renamed.
struct Capture {
  BVH_MotionCapture motion;
  std::vector<std::string> fileNames;  // the joint names as the file gives them
  mutable std::shared_mutex lock;
};
using CapturePointer = std::shared_ptr<Capture>;

// Needs no lock, unlike Capture: makeCamera fills the renderer and Python gets only read-only
// properties, so nothing in the module changes a camera once it is built. It is passed by value or
// const reference.
struct Camera {
  simpleRenderer renderer;
};

// ---------------------------------------------------------------------------
// Errors

// Raised for text that is not a BVH file or that the reader refuses; `line`
// names the refused line (0 when none applies).
PyObject* formatErrorType = nullptr;

// A Python error must already be pending and the interpreter lock held: the pybind11 exception
// takes over the pending error and hands it back to Python at the module boundary.
[[noreturn]] void throwAlreadySet() { throw py::error_already_set(); }

// Calls the exception type to build an instance first, because `line` has to be set on that
// instance before it is raised. Setting only a type and a message would leave no object to carry
// the attribute.
[[noreturn]] void raiseFormatError(const std::string& message, unsigned int line) {
  py::object error = py::reinterpret_borrow<py::object>(formatErrorType)(message);
  error.attr("line") = line;
  PyErr_SetObject(formatErrorType, error.ptr());
  throwAlreadySet();
}

// Needs the interpreter lock, like the other raise helpers, so callers leave their unlocked scope
// before calling it.
[[noreturn]] void raiseOSError(int error, const std::string& path) {
  // OSError picks its subclass from the errno: FileNotFoundError,
  // PermissionError, IsADirectoryError ...
  py::object exception = py::reinterpret_borrow<py::object>(PyExc_OSError)(
      error, std::string(std::strerror(error)), path);
  // The class is read from the built instance, since the call above may have returned a subclass:
  // with ENOENT the instance is a FileNotFoundError, and that is the class set as the pending
  // error.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throwAlreadySet();
}

// Maps each reader status to one Python exception: the file system failures to OSError, the size
// and memory failures to MemoryError, the rest to FormatError. The cases do not fall into each
// other although they have no break, because the helpers they end with never return.
[[noreturn]] void raiseLoadFailure(const BVH_LoadStatus& status, const std::string& name) {
  const std::string reason = bvh_loadFailureText(status);
  switch (status.failure) {
    case BVH_LOAD_NOT_FOUND:
      // A status without a system error still has to give an errno, or OSError could not choose
      // its subclass; ENOENT leads to FileNotFoundError.
      raiseOSError(status.systemError != 0 ? status.systemError : ENOENT, name);
    case BVH_LOAD_NOT_READABLE:
      raiseOSError(status.systemError != 0 ? status.systemError : EIO, name);
    case BVH_LOAD_TOO_LARGE:
    case BVH_LOAD_OUT_OF_MEMORY:
      PyErr_SetString(PyExc_MemoryError, (name + ": " + reason).c_str());
      throwAlreadySet();
    case BVH_LOAD_NOT_BVH:
    case BVH_LOAD_MALFORMED:
    case BVH_LOAD_SUCCEEDED:
      break;
  }
  // Only a malformed text has a line to name. For the other statuses that get here `line` is
  // reported as 0, whatever the status holds.
  raiseFormatError(name + ": " + reason, status.failure == BVH_LOAD_MALFORMED ? status.line : 0);
}

// ---------------------------------------------------------------------------
// Loading

// The steps of a load on the command line: the reader, then the joint-name
// normalisation, and a capture cut short keeps the frames it holds.
struct LoadOutcome {
  // Allocated even when the load fails, so `loaded` decides whether the capture may be used;
  // `status` explains the failure when it is false.
  CapturePointer capture;
  BVH_LoadStatus status;
  bool loaded = false;
  unsigned int framesDeclared = 0;  // when the file holds fewer frames
};

// Shared by load and loads, which differ only in the `read` callable. Runs with the interpreter
// lock released, so it must not touch Python objects or raise Python errors; whatever went wrong
// travels back in the outcome for finishLoad. The capture is not yet visible to any other thread,
// so its lock is not taken.
template <typename Read>
LoadOutcome loadCapture(Read&& read, bool normalize) {
  LoadOutcome outcome;
  outcome.capture = std::make_shared<Capture>();
  BVH_MotionCapture& motion = outcome.capture->motion;
  outcome.loaded = read(&motion, &outcome.status) != 0;
  if (!outcome.loaded) return outcome;
  // The names have to be copied before the normalisation below, which works on the joints in
  // place; afterwards `file_names` could no longer give the file's spelling.
  for (unsigned int j = 0; j < bvh_jointsInUse(&motion); j++)
    outcome.capture->fileNames.push_back(motion.jointHierarchy[j].jointName);
  if (normalize) bvh_renameJointsForCompatibility(&motion);
  // With 100 frames declared and 60 found, framesDeclared becomes 100 and numberOfFrames 60. The
  // declared count is saved first because the edit overwrites it. It cannot be 0 here, being
  // greater than another unsigned count, so 0 is free to mean that nothing was cut.
  if (motion.numberOfFramesEncountered < motion.numberOfFrames) {
    outcome.framesDeclared = motion.numberOfFrames;
    bvh_checkedEdit(&motion, "load", [&] {
      motion.numberOfFrames = motion.numberOfFramesEncountered;
      return 1;
    });
  }
  return outcome;
}

// Turns the outcome into Python's terms, so it must be called with the interpreter lock held
// again. A failed load raises; a capture cut short only warns and is still returned.
CapturePointer finishLoad(LoadOutcome& outcome, const std::string& name) {
  if (!outcome.loaded) raiseLoadFailure(outcome.status, name);
  if (outcome.framesDeclared != 0) {
    const unsigned int held = outcome.capture->motion.numberOfFrames;
    const std::string message = name + " holds " + std::to_string(held) + " of the " +
                                std::to_string(outcome.framesDeclared) +
                                " frames it declares: the motion keeps the " +
                                std::to_string(held) + " it holds";
    // The call returns nonzero when the user's warning filters turn the warning into an exception.
    // That error is then pending and has to be thrown, or Python would get a result together with
    // an error set.
    if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throwAlreadySet();
  }
  return outcome.capture;
}

// Keeps 0 as it is, meaning automatic, so that each caller can choose its own automatic count:
// readerThreads puts the core count in its place, while the frame computations hand the 0 to
// bvh_threadsForFrames.
unsigned int threadsArgument(int threads) {
  if (threads < 0) throw py::value_error("threads must be 0 (automatic) or a positive count");
  return static_cast<unsigned int>(threads);
}

// The threads the reader reads the frame lines on: as the program's --threads,
// the processors the process may run on unless a count is given.
unsigned int readerThreads(int threads) {
  const unsigned int requested = threadsArgument(threads);
  // The pool's limit applies to the automatic count as well as to a requested one, so a machine
  // with more cores than the pool allows is also held to it.
  return std::min(requested != 0 ? requested : blockWorkerPoolAvailableCores(), kMostPoolThreads);
}

// os.fsdecode accepts str, bytes and path objects such as pathlib.Path, and raises TypeError for
// anything else. It runs Python code, so the interpreter lock must be held.
std::string pathText(const py::object& path) {
  py::object text = py::module_::import("os").attr("fsdecode")(path);
  return text.cast<std::string>();
}

// The arguments are checked and converted to C++ values first, while Python can still be called;
// only the reading itself runs unlocked.
CapturePointer load(const py::object& path, bool normalize, int threads) {
  const unsigned int readers = readerThreads(threads);
  std::string name = pathText(path);
  // The reader takes "-" for standard input; here it is a file of that name.
  const std::string opened = name == "-" ? "./-" : name;
  // Declared outside the unlocked scope so that it survives it: finishLoad reads it after the
  // interpreter lock is back. It uses `name` and not `opened`, so that messages show the path as
  // the caller gave it.
  LoadOutcome outcome;
  {
    py::gil_scoped_release unlocked;
    outcome = loadCapture(
        [&](BVH_MotionCapture* motion, BVH_LoadStatus* status) {
          return bvh_loadBVH(opened.c_str(), motion, 1.0f, status, false, readers);
        },
        normalize);
  }
  return finishLoad(outcome, name);
}

CapturePointer loads(const py::buffer& data, bool normalize, int threads) {
  const unsigned int readers = readerThreads(threads);
  const py::buffer_info view = data.request();
  // The span below treats the memory as one run of bytes, so the layout has to be proved first. A
  // memoryview sliced with [::2] has a stride of 2 and is refused, as are two-dimensional buffers
  // and items wider than a byte.
  if (view.itemsize != 1 || view.ndim > 1 || (view.ndim == 1 && view.strides[0] != 1))
    throw py::type_error("loads takes bytes (a contiguous buffer of single bytes)");
  const std::span<const char> text(static_cast<const char*>(view.ptr),
                                   static_cast<std::size_t>(view.size));
  LoadOutcome outcome;
  {
    // The buffer stays exported, and so unchanged in size, while `view` lives.
    py::gil_scoped_release unlocked;
    outcome = loadCapture(
        [&](BVH_MotionCapture* motion, BVH_LoadStatus* status) {
          return bvh_loadBVHFromMemory(text, motion, 1.0f, status, false, readers);
        },
        normalize);
  }
  return finishLoad(outcome, "<bytes>");
}

// ---------------------------------------------------------------------------
// Frames and arrays

std::vector<BVHFrameID> framesFromArgument(const py::object& frames, unsigned int held) {
  std::vector<BVHFrameID> list;
  if (frames.is_none()) {
    list.resize(held);
    for (unsigned int f = 0; f < held; f++) list[f] = f;
    return list;
  }
  // Counts negative indices from the end as Python does: with 10 frames held, -1 becomes 9. For
  // -11 the sum is -1, still out of range, and subtracting the count again puts the caller's own
  // -11 into the message.
  const auto checked = [&](long long f) {
    const long long count = held;
    if (f < 0) f += count;
    if (f < 0 || f >= count)
      throw py::index_error("frame " + std::to_string(f < 0 ? f - count : f) +
                            " is out of range: the capture holds " + std::to_string(held) +
                            " frames");
    return static_cast<BVHFrameID>(f);
  };
  if (py::isinstance<py::slice>(frames)) {
    // compute clips the bounds as Python slicing does, so these frames need no further check. With
    // 10 frames, [::-3] gives start 9, step -3 and length 4, hence 9, 6, 3 and 0; a slice wholly
    // out of range gives an empty list, not an error.
    py::ssize_t start = 0, stop = 0, step = 0, length = 0;
    if (!frames.cast<py::slice>().compute(held, &start, &stop, &step, &length)) throwAlreadySet();
    for (py::ssize_t k = 0; k < length; k++) list.push_back(static_cast<BVHFrameID>(start + k * step));
    return list;
  }
  // Must come before the integer test: Python's bool is a subclass of int, so True would otherwise
  // be read as frame 1.
  if (py::isinstance<py::bool_>(frames)) throw py::type_error("frames must be integers");
  if (py::isinstance<py::int_>(frames)) {
    list.push_back(checked(frames.cast<long long>()));
    return list;
  }
  py::array array = py::array::ensure(frames);
  if (!array) throw py::type_error("frames must be None, an integer, a slice or integers");
  // Comes before the type check on purpose: NumPy makes a float64 array of an empty list, which
  // would otherwise be refused although asking for no frames is valid.
  if (array.size() == 0) return list;
  const char kind = array.dtype().kind();
  // Boolean arrays have the kind 'b' and are refused here, so a mask is not mistaken for the
  // indices 0 and 1. Float arrays are refused too, since the conversion below would silently drop
  // their fractions.
  if (kind != 'i' && kind != 'u')
    throw py::type_error("frames must be integers, not " + std::string(py::str(array.dtype())));
  if (array.ndim() != 1) throw py::value_error("frames must be one-dimensional");
  const auto values = py::array_t<long long, py::array::forcecast>::ensure(array);
  const auto read = values.unchecked<1>();
  list.reserve(static_cast<std::size_t>(values.size()));
  for (py::ssize_t k = 0; k < values.size(); k++) list.push_back(checked(read(k)));
  return list;
}

// A float32 array of the given shape that owns its memory; the pointer stays
// valid while the array lives, whether or not the interpreter lock is held.
template <typename T>
py::array_t<T> newArray(std::vector<py::ssize_t> shape) {
  // The values are not initialised, so whoever asks for an array has to write every element before
  // handing it out, including those of frames that failed.
  return py::array_t<T>(shape);
}

template <typename T>
std::span<T> spanOf(py::array_t<T>& array) {
  // Taken while the interpreter lock is held, so that the worker threads later write through plain
  // memory and never through the Python object. The array must outlive the span.
  return {array.mutable_data(), static_cast<std::size_t>(array.size())};
}

// An empty text from the check means the request can be computed. Called before the result arrays
// are allocated and before the interpreter lock is released.
void checkRequest(const BVH_MotionCapture& motion, std::span<const BVHFrameID> frames) {
  const char* problem = bvh_framesRequestProblem(&motion, frames);
  if (*problem != '\0') throw py::value_error(std::string("cannot compute the frames: ") + problem);
}

// Declared early because positions3D needs a camera for layouts, while the definition depends on
// makeCamera further down.
Camera defaultCamera();

// A layout resolved against a capture: the keypoints stand in for the joints
// in the arrays, as they do in the dataset files of --layout.
struct LayoutRequest {
  // The two run in parallel: entry k of resolution.keypoints belongs to entry k of
  // layout.keypoints. The resolution holds joint numbers of one capture, so it is used under the
  // same hold of that capture's lock and is worthless for another capture.
  keypointLayout layout;
  keypointResolution resolution;
};

// Returns nothing for None, which the array functions take as a request for the joints themselves.
// Otherwise the caller must hold the capture's lock, because resolving reads the joints. A layout
// that cannot be loaded becomes a ValueError with the loader's message.
std::optional<LayoutRequest> layoutFromArgument(const BVH_MotionCapture& motion,
                                                const py::object& layout) {
  if (layout.is_none()) return std::nullopt;
  LayoutRequest request;
  std::string error;
  if (!bvh_loadKeypointLayout(pathText(layout), request.layout, error)) throw py::value_error(error);
  request.resolution = bvh_resolveKeypoints(&motion, request.layout);
  return request;
}

// The keypoints of one pose, computed into the slot of the thread at work,
// so that a frame costs no allocation.
struct KeypointScratch {
  // At least one slot exists even for a count of 0, which is what callers without a layout pass.
  explicit KeypointScratch(unsigned int threads) : slots(std::max(threads, 1u)) {}
  const std::vector<keypointPosition>& of(const BVH_MotionCapture& motion,
                                          const BVH_Transform& transform,
                                          const simpleRenderer& renderer,
                                          const LayoutRequest& request, unsigned int thread) {
    // `thread` must be below the count given to the constructor. Each thread has a slot of its
    // own, so no locking is needed; the reference returned is good only until the same thread asks
    // for its next pose. The number of keypoints is the same for each frame, so resize allocates
    // on the slot's first use only.
    std::vector<keypointPosition>& positions = slots[thread];
    positions.resize(request.resolution.keypoints.size());
    bvh_keypointPositions(&motion, &transform, &renderer, request.resolution, positions);
    return positions;
  }
  std::vector<std::vector<keypointPosition>> slots;
};

constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();

// Resolves the request under the capture's lock, allocates one row per requested frame, then lets
// the workers fill the rows with the interpreter lock released. The lock is held until the return,
// so the joint count, the frame list and the resolved layout all describe the same state of the
// capture.
py::array_t<float> positions3D(const CapturePointer& capture, const py::object& frames,
                               const py::object& layout, int threads) {
  const unsigned int requested = threadsArgument(threads);
  std::shared_lock reading(capture->lock);
  const BVH_MotionCapture& motion = capture->motion;
  const std::vector<BVHFrameID> list = framesFromArgument(frames, bvh_framesHeld(&motion));
  checkRequest(motion, list);
  const std::optional<LayoutRequest> keypoints = layoutFromArgument(motion, layout);
  const std::size_t points =
      keypoints ? keypoints->resolution.keypoints.size() : motion.jointHierarchySize;
  auto positions = newArray<float>(
      {static_cast<py::ssize_t>(list.size()), static_cast<py::ssize_t>(points), 3});
  const std::span<float> out = spanOf(positions);
  // Forward kinematics alone: the keypoints take their 3D positions from the
  // joints' (the camera, which only projects a mean keypoint, plays no part).
  const Camera camera = keypoints ? defaultCamera() : Camera{};
  // The same count sizes the scratch slots and goes to the frame loop. If the two differed, a
  // thread number could point past the slots.
  const unsigned int threadCount = bvh_threadsForFrames(list.size(), requested);
  KeypointScratch scratch(keypoints ? threadCount : 0);
  int done = 0;
  {
    py::gil_scoped_release unlocked;
    done = bvh_forFramesOnThreads(
        &motion, list, nullptr, 0, threadCount,
        [&](std::size_t k, const BVH_Transform* transform, unsigned int thread) {
          // `k` is the place in the requested list, not the frame number. With 4 points, k = 2
          // owns the floats 24 to 35; the rows do not overlap, so the threads can write them
          // without a lock.
          const std::span<float> frame = out.subspan(k * points * 3, points * 3);
          // A null transform marks a frame whose kinematics failed. Its row is still filled,
          // because the array starts out uninitialised.
          if (transform == nullptr) {
            std::fill(frame.begin(), frame.end(), kNotANumber);
            return;
          }
          if (!keypoints) {
            for (std::size_t j = 0; j < points; j++)
              for (std::size_t axis = 0; axis < 3; axis++)
                frame[j * 3 + axis] = transform->joint[j].pos3D[axis];
            return;
          }
          const std::vector<keypointPosition>& found =
              scratch.of(motion, *transform, camera.renderer, *keypoints, thread);
          for (std::size_t j = 0; j < points; j++)
            for (std::size_t axis = 0; axis < 3; axis++)
              frame[j * 3 + axis] = found[j].missing ? kNotANumber : found[j].pos3D[axis];
        });
  }
  // Raised only here, after the unlocked scope, and not from the callback, which runs on the
  // workers without the interpreter lock.
  if (!done) throw py::value_error("the kinematics failed for some frames (their values are NaN)");
  return positions;
}

// ---------------------------------------------------------------------------
// Camera

Camera makeCamera(long long width, long long height, double fx, double fy,
                  std::optional<double> cx, std::optional<double> cy) {
  // 1 << 20 is 1048576, the limit the message names. The sizes arrive as long long and are checked
  // before they are narrowed to unsigned, so a negative or huge value is refused and does not wrap
  // to a plausible size.
  constexpr long long kLargestImage = 1 << 20;
  if (width < 1 || height < 1 || width > kLargestImage || height > kLargestImage)
    throw py::value_error("the image size must be between 1 and 1048576 pixels a side");
  // Tested after the conversion to float, the type the configuration takes: 1e39 is finite as a
  // double but becomes infinite as a float, and is refused.
  const auto finite = [](double value) { return std::isfinite(static_cast<float>(value)); };
  if (!finite(fx) || !finite(fy) || fx <= 0 || fy <= 0)
    throw py::value_error("the focal lengths must be positive finite numbers");
  if ((cx && !finite(*cx)) || (cy && !finite(*cy)))
    throw py::value_error("the principal point must be finite");
  // The renderer the dump sets up for the same camera; the principal point
  // defaults to the middle of the image, as the renderer's defaults put it.
  const auto pixelsWide = static_cast<unsigned int>(width);
  const auto pixelsHigh = static_cast<unsigned int>(height);
  BVH_RendererConfiguration config = bvh_defaultRendererConfiguration();
  // The halves are taken in float, so an odd size keeps its half pixel: a width of 1921 puts the
  // default cx at 960.5.
  bvh_setCameraIntrinsics(&config, pixelsWide, pixelsHigh, static_cast<float>(fx),
                          static_cast<float>(fy),
                          cx ? static_cast<float>(*cx) : static_cast<float>(pixelsWide) / 2.0f,
                          cy ? static_cast<float>(*cy) : static_cast<float>(pixelsHigh) / 2.0f);
  Camera camera;
  bvh_setUpRendererForCamera(&camera.renderer, &config);
  return camera;
}

// Goes through makeCamera, so the default camera is set up by exactly the same steps as one built
// by the caller.
Camera defaultCamera() {
  const BVH_RendererConfiguration config = bvh_defaultRendererConfiguration();
  return makeCamera(config.width, config.height, config.fX, config.fY, config.cX, config.cY);
}

// ---------------------------------------------------------------------------
// Projection

py::tuple projectCapture(const CapturePointer& capture, const Camera& camera, bool occlusions,
                         const py::object& frames, const py::object& layout, int threads) {
  const unsigned int requested = threadsArgument(threads);
  std::shared_lock reading(capture->lock);
  const BVH_MotionCapture& motion = capture->motion;
  const std::vector<BVHFrameID> list = framesFromArgument(frames, bvh_framesHeld(&motion));
  checkRequest(motion, list);
  const std::optional<LayoutRequest> keypoints = layoutFromArgument(motion, layout);
  const std::size_t points =
      keypoints ? keypoints->resolution.keypoints.size() : motion.jointHierarchySize;
  const auto count = static_cast<py::ssize_t>(list.size());
  auto pixels = newArray<float>({count, static_cast<py::ssize_t>(points), 2});
  auto visible = newArray<bool>({count, static_cast<py::ssize_t>(points)});
  const std::span<float> outPixels = spanOf(pixels);
  // A span of bool has one addressable byte per flag, so threads may write neighbouring flags at
  // the same time. The packed bits of std::vector<bool> would not allow that.
  const std::span<bool> outVisible = spanOf(visible);
  const unsigned int threadCount = bvh_threadsForFrames(list.size(), requested);
  KeypointScratch scratch(keypoints ? threadCount : 0);
  int done = 0;
  {
    py::gil_scoped_release unlocked;
    done = bvh_forFramesOnThreads(
        &motion, list, &camera.renderer, occlusions ? 1 : 0, threadCount,
        [&](std::size_t k, const BVH_Transform* transform, unsigned int thread) {
          const std::span<float> framePixels = outPixels.subspan(k * points * 2, points * 2);
          const std::span<bool> frameVisible = outVisible.subspan(k * points, points);
          if (transform == nullptr) {
            std::fill(framePixels.begin(), framePixels.end(), kNotANumber);
            // The flags need filling as well as the pixels: without it a failed frame would leave
            // uninitialised flags beside its NaN pixels.
            std::fill(frameVisible.begin(), frameVisible.end(), false);
            return;
          }
          if (!keypoints) {
            for (std::size_t j = 0; j < points; j++) {
              const BVH_TransformedJoint& joint = transform->joint[j];
              framePixels[j * 2] = joint.pos2D[0];
              framePixels[j * 2 + 1] = joint.pos2D[1];
              // The occlusion choice is given to the frame loop and again here, and the two must
              // agree, since the visibility test has to know whether the pose was computed with
              // occlusions.
              frameVisible[j] = bvh_jointIsVisible(&camera.renderer, joint, occlusions);
            }
            return;
          }
          const std::vector<keypointPosition>& found =
              scratch.of(motion, *transform, camera.renderer, *keypoints, thread);
          for (std::size_t j = 0; j < points; j++) {
            framePixels[j * 2] = found[j].missing ? kNotANumber : found[j].pos2D[0];
            framePixels[j * 2 + 1] = found[j].missing ? kNotANumber : found[j].pos2D[1];
            // `missing` is tested first, so the flag of a keypoint the skeleton lacks is false
            // whatever its `visible` field holds, in step with its NaN pixel.
            frameVisible[j] = !found[j].missing && found[j].visible;
          }
        });
  }
  if (!done) throw py::value_error("the projection failed for some frames (their pixels are NaN)");
  return py::make_tuple(pixels, visible);
}

// Projects loose points that have no skeleton behind them, so there is no capture, no lock and no
// occlusion test. The leading axes of the input carry over to the output: (F, J, 3) gives pixels
// (F, J, 2) and flags (F, J).
py::tuple projectPositions(const py::object& positionsArgument, const Camera& camera,
                           const py::object& centerArgument) {
  // Converts to C-ordered float32, copying when the input differs, because the loop below walks
  // the data as one flat run of x, y, z.
  const auto positions =
      py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(positionsArgument);
  if (!positions) throw py::type_error("positions must be an array of numbers");
  if (positions.ndim() < 1 || positions.shape(positions.ndim() - 1) != 3)
    throw py::value_error("positions must have x, y, z along their last axis");
  std::vector<py::ssize_t> shape(positions.shape(), positions.shape() + positions.ndim());
  shape.pop_back();
  // Points are projected about a centre, as a pose is about its root: one
  // centre for all, or one per frame (the first axis).
  std::vector<float> centers = {0.0f, 0.0f, 0.0f};
  py::ssize_t pointsPerCenter = positions.size() / 3;
  if (!centerArgument.is_none()) {
    const auto center =
        py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(centerArgument);
    if (!center) throw py::type_error("center must be an array of numbers");
    // A one-dimensional centre of 3 serves all points, even when the positions have three frames;
    // centres per frame must be two-dimensional, with as many rows as the first axis of the
    // positions.
    if (center.ndim() == 1 && center.shape(0) == 3) {
      // The values are copied out because the converted array may be a temporary that ends with
      // this block, while the loop reads the centres later.
      centers.assign(center.data(), center.data() + 3);
    } else if (center.ndim() == 2 && center.shape(1) == 3 && positions.ndim() >= 2 &&
               center.shape(0) == positions.shape(0)) {
      centers.assign(center.data(), center.data() + center.size());
      // For positions of shape (4, 17, 3) this is 204 / 3 / 4 = 17 points per centre. The test for
      // zero frames avoids a division by zero and leaves nothing to project.
      pointsPerCenter = positions.shape(0) == 0 ? 0 : positions.size() / 3 / positions.shape(0);
    } else {
      throw py::value_error("center must be (3,) or one row of 3 per frame of the positions");
    }
  }
  std::vector<py::ssize_t> pixelShape = shape;
  pixelShape.push_back(2);
  auto pixels = newArray<float>(pixelShape);
  auto visible = newArray<bool>(shape);
  const std::span<const float> in(positions.data(), static_cast<std::size_t>(positions.size()));
  const std::span<float> outPixels = spanOf(pixels);
  const std::span<bool> outVisibleBools = spanOf(visible);
  // The projection writes its flags as unsigned char, while NumPy wants bool; both take one byte,
  // so the same memory serves without a copy. This relies on the flags being 0 or 1, the only
  // values a bool may hold.
  const std::span<unsigned char> outVisible(reinterpret_cast<unsigned char*>(outVisibleBools.data()),
                                            outVisibleBools.size());
  {
    py::gil_scoped_release unlocked;
    const std::size_t per = static_cast<std::size_t>(pointsPerCenter);
    const std::size_t groups = centers.size() / 3;
    // Group g covers the points from g * per on: with 17 points a frame, the centre of frame 2
    // serves points 34 to 50. A single group takes all points at once. With no centres or no
    // points the loop does not run, and the arrays returned are empty.
    for (std::size_t g = 0; g < groups && per > 0; g++) {
      const std::span<const float, 3> center(centers.data() + g * 3, 3);
      const std::size_t first = groups == 1 ? 0 : g * per;
      const std::size_t count = groups == 1 ? in.size() / 3 : per;
      bvh_projectPositions(&camera.renderer, in.subspan(first * 3, count * 3), center,
                           outPixels.subspan(first * 2, count * 2), outVisible.subspan(first, count));
    }
  }
  return py::make_tuple(pixels, visible);
}

// One entry point for two kinds of subject. An argument that makes no sense for the kind given is
// refused and not ignored, so a caller does not get a result that quietly left out the occlusion
// test or the frame selection.
py::tuple project(const py::object& subject, const std::optional<Camera>& cameraArgument,
                  bool occlusions, const py::object& frames, const py::object& center,
                  const py::object& layout, int threads) {
  const Camera camera = cameraArgument ? *cameraArgument : defaultCamera();
  if (py::isinstance<Capture>(subject)) {
    if (!center.is_none())
      throw py::value_error("a capture is projected about each frame's root: leave center out");
    return projectCapture(subject.cast<CapturePointer>(), camera, occlusions, frames, layout,
                          threads);
  }
  if (occlusions)
    throw py::value_error("the occlusion test needs the skeleton: project the capture itself");
  if (!frames.is_none()) throw py::value_error("frames selects frames of a capture, not of positions");
  if (!layout.is_none()) throw py::value_error("a layout needs the skeleton: project the capture itself");
  return projectPositions(subject, camera, center);
}

// ---------------------------------------------------------------------------
// Capture attributes and edits

// One value per joint in use, read under the capture's lock.
template <typename Read>
auto perJoint(const Capture& capture, Read read) {
  std::shared_lock reading(capture.lock);
  // decay strips references from what `read` returns, so the vector holds values of its own. They
  // have to be copies, since the lock ends with this function and an edit may then change the
  // joints.
  std::vector<std::decay_t<decltype(read(std::declval<const BVH_Joint&>()))>> values;
  for (unsigned int j = 0; j < bvh_jointsInUse(&capture.motion); j++)
    values.push_back(read(capture.motion.jointHierarchy[j]));
  return values;
}

// The same as a one-dimensional array of type T.
template <typename T, typename Read>
py::array_t<T> jointArray(const Capture& capture, Read read) {
  std::shared_lock reading(capture.lock);
  const unsigned int joints = bvh_jointsInUse(&capture.motion);
  auto array = newArray<T>({static_cast<py::ssize_t>(joints)});
  for (unsigned int j = 0; j < joints; j++)
    array.mutable_data()[j] = static_cast<T>(read(capture.motion.jointHierarchy[j]));
  return array;
}

// The names are worked out at each call from the joints as they are now, so they follow
// normalize_names; the stored `file_names` do not.
py::list jointNames(const Capture& capture) {
  std::shared_lock reading(capture.lock);
  py::list names;
  for (unsigned int j = 0; j < bvh_jointsInUse(&capture.motion); j++)
    names.append(csvColumnName(&capture.motion, j));
  return names;
}

py::array motionView(const py::object& self) {
  const Capture& capture = self.cast<const Capture&>();
  std::shared_lock reading(capture.lock);
  const BVH_MotionCapture& motion = capture.motion;
  const auto frames = static_cast<py::ssize_t>(bvh_framesHeld(&motion));
  const auto values = static_cast<py::ssize_t>(motion.numberOfValuesPerFrame);
  // With no values there is no memory to view, so an ordinary array of the same shape is returned.
  // The view below needs a real address, because pybind11 allocates an array of its own when given
  // a null pointer.
  if (motion.motionValues.empty()) return newArray<float>({frames, values});
  // Strides count bytes: with 72 values a frame, a row is 288 bytes and a value 4. The shape is
  // fixed when the view is made, so a view taken before max_frames keeps its number of rows.
  const auto itemSize = static_cast<py::ssize_t>(sizeof(float));
  // The capture object is the base of the view: it lives while the view does.
  return py::array_t<float>({frames, values}, {values * itemSize, itemSize},
                            const_cast<float*>(motion.motionValues.data()), self);
}

// Both arrays are in X, Y, Z order. The slots are named through the enumeration, so this does not
// depend on how the fields are laid out in the buffer.
motionTransactionData transaction(const std::array<float, 3>& position,
                                  const std::array<float, 3>& rotation) {
  motionTransactionData data;
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X] = position[0];
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Y] = position[1];
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Z] = position[2];
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_X] = rotation[0];
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y] = rotation[1];
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Z] = rotation[2];
  return data;
}

// Runs an edit with the capture to itself and hands the capture back.
template <typename Edit>
py::object edited(const py::object& self, const char* what, Edit&& edit) {
  Capture& capture = self.cast<Capture&>();
  int result = 0;
  {
    py::gil_scoped_release unlocked;
    // Declared after the release object, so it is destroyed before it: the capture's lock is given
    // up before this thread waits for the interpreter lock again. Waiting for the capture happens
    // unlocked too, so other Python threads keep running meanwhile.
    std::unique_lock writing(capture.lock);
    result = edit(capture.motion);
  }
  if (!result) throw py::value_error(std::string(what) + " failed");
  return self;
}

// What a layout makes of a capture: its keypoints in order, the joints each
// resolves to (empty when missing), the bones and the left/right pairs.
py::dict describeLayout(const CapturePointer& capture, const py::object& name) {
  std::shared_lock reading(capture->lock);
  const BVH_MotionCapture& motion = capture->motion;
  const std::optional<LayoutRequest> request = layoutFromArgument(motion, name);
  const keypointLayout& layout = request->layout;
  py::list keypoints, joints, missing, edges, mirrors;
  for (std::size_t k = 0; k < layout.keypoints.size(); k++) {
    keypoints.append(layout.keypoints[k].name);
    py::list resolved;
    // A keypoint may rest on several joints. They are reported by their column names, so that the
    // entries match `names` and can be looked up there.
    for (const BVHJointID jID : request->resolution.keypoints[k].joints)
      resolved.append(csvColumnName(&motion, jID));
    if (request->resolution.keypoints[k].missing()) missing.append(layout.keypoints[k].name);
    joints.append(resolved);
  }
  // A layout stores its pairs as indices into its keypoints; they are handed out as names, so that
  // Python code does not depend on the order.
  for (const keypointPair& edge : layout.edges)
    edges.append(py::make_tuple(layout.keypoints[edge.a].name, layout.keypoints[edge.b].name));
  for (const keypointPair& pair : layout.mirrors)
    mirrors.append(py::make_tuple(layout.keypoints[pair.a].name, layout.keypoints[pair.b].name));
  py::dict description;
  description["name"] = layout.name;
  description["keypoints"] = keypoints;
  description["joints"] = joints;
  description["missing"] = missing;
  description["edges"] = edges;
  description["mirrors"] = mirrors;
  return description;
}

// The binding of an edit of the root's position and rotation channels in
// every frame.
template <int (*Operation)(BVH_MotionCapture*, const motionTransactionData&)>
auto rootChannelEdit(const char* name) {
  // Captures the pointer and not the text, so `name` has to outlive the module's functions; the
  // string literals passed below do. The operation is a template argument, so each edit gets a
  // binding of its own.
  return [name](const py::object& self, std::array<float, 3> position,
                std::array<float, 3> rotation) {
    return edited(self, name, [&](BVH_MotionCapture& motion) {
      return Operation(&motion, transaction(position, rotation));
    });
  };
}

void saveBVH(const Capture& capture, const py::object& path) {
  const std::string name = pathText(path);
  int written = 0;
  int error = 0;
  {
    py::gil_scoped_release unlocked;
    std::shared_lock reading(capture.lock);
    // The writer reports only success or failure, so errno is cleared first; a value left from an
    // earlier call would otherwise be blamed on this one.
    errno = 0;
    written = dumpBVHToBVH(name.c_str(), &capture.motion);
    // Saved at once, because giving up the lock and taking back the interpreter lock at the end of
    // this scope may overwrite errno.
    error = errno;
  }
  if (!written) {
    // An errno points to the file system and becomes the matching OSError. Without one the capture
    // itself could not be written, which is a ValueError.
    if (error != 0) raiseOSError(error, name);
    throw py::value_error(name + ": the capture cannot be written as BVH");
  }
}

}  // namespace

PYBIND11_MODULE(ossiform, module) {
  module.doc() =
      "Ossiform's core for Python: BVH captures as NumPy arrays, with the program's reader, "
      "forward kinematics, camera and writer.";
  module.attr("__version__") = OSSIFORM_VERSION;

  // The global keeps this reference for the life of the process, since raiseFormatError may need
  // the type at any time; the module attribute below takes a reference of its own. The base is
  // ValueError, so callers can catch either.
  formatErrorType = PyErr_NewExceptionWithDoc(
      "ossiform.FormatError",
      "The text is not a BVH file, or the reader refused it; `line` names the line (0 when none "
      "applies).",
      PyExc_ValueError, nullptr);
  if (formatErrorType == nullptr) throwAlreadySet();
  module.attr("FormatError") = py::reinterpret_borrow<py::object>(formatErrorType);

  // Read once at import: the numbers become the default arguments in the signature of Camera. cx
  // and cy default to None instead, so that they follow the width and height the caller gives.
  const BVH_RendererConfiguration defaults = bvh_defaultRendererConfiguration();
  py::class_<Camera>(module, "Camera",
                     "A pinhole camera at the origin looking along -Z, as the program's renderer "
                     "(its defaults: 1920 x 1080 pixels, focal lengths 582.18396 and 582.5292, "
                     "the centre at half the image).")
      .def(py::init([](long long width, long long height, double fx, double fy,
                       std::optional<double> cx, std::optional<double> cy) {
             return makeCamera(width, height, fx, fy, cx, cy);
           }),
           py::arg("width") = defaults.width, py::arg("height") = defaults.height,
           py::arg("fx") = static_cast<double>(defaults.fX),
           py::arg("fy") = static_cast<double>(defaults.fY), py::arg("cx") = py::none(),
           py::arg("cy") = py::none())
      .def_property_readonly("width", [](const Camera& c) { return static_cast<int>(c.renderer.width); })
      .def_property_readonly("height", [](const Camera& c) { return static_cast<int>(c.renderer.height); })
      .def_property_readonly("fx", [](const Camera& c) { return c.renderer.fx; })
      .def_property_readonly("fy", [](const Camera& c) { return c.renderer.fy; })
      .def_property_readonly("cx", [](const Camera& c) { return c.renderer.cx; })
      .def_property_readonly("cy", [](const Camera& c) { return c.renderer.cy; })
      .def("__repr__", [](const Camera& c) {
        // std::to_string would stop at six decimals; Python's repr gives enough digits to build an
        // equal camera from the text.
        return "Camera(width=" + std::to_string(static_cast<int>(c.renderer.width)) +
               ", height=" + std::to_string(static_cast<int>(c.renderer.height)) +
               ", fx=" + py::repr(py::float_(c.renderer.fx)).cast<std::string>() +
               ", fy=" + py::repr(py::float_(c.renderer.fy)).cast<std::string>() +
               ", cx=" + py::repr(py::float_(c.renderer.cx)).cast<std::string>() +
               ", cy=" + py::repr(py::float_(c.renderer.cy)).cast<std::string>() + ")";
      });

  // Held by shared_ptr, the same pointer that load returns and the functions take, so a capture
  // passes between Python and C++ without being copied.
  py::class_<Capture, CapturePointer>(module, "Capture",
                                      "One BVH motion capture held in memory (from load or loads).")
      .def_property_readonly("names", &jointNames,
                             "Joint names after the normalisation, as the dataset files "
                             "name their columns (an End Site is EndSite_ and the name of "
                             "its joint), in index order.")
      .def_property_readonly(
          "file_names",
          [](const Capture& c) {
            std::shared_lock reading(c.lock);
            return c.fileNames;
          },
          "Joint names as the file gives them.")
      .def_property_readonly(
          "parents",
          [](const Capture& c) {
            // parentJoint is not read for the root, whose entry is always -1, so code walking up
            // the parents can stop at a negative index.
            return jointArray<int>(c, [](const BVH_Joint& joint) {
              return joint.isRoot ? -1 : static_cast<int>(joint.parentJoint);
            });
          },
          "int32 (J,): the parent of each joint, -1 for the root.")
      .def_property_readonly(
          "offsets",
          [](const Capture& c) {
            // Copied under the lock by perJoint first; the array is then filled from the copy,
            // joint j starting at float 3 * j.
            const std::vector<std::array<float, 3>> offsets = perJoint(c, [](const BVH_Joint& joint) {
              return std::array<float, 3>{joint.offset[0], joint.offset[1], joint.offset[2]};
            });
            auto array = newArray<float>({static_cast<py::ssize_t>(offsets.size()), 3});
            for (std::size_t j = 0; j < offsets.size(); j++)
              std::copy(offsets[j].begin(), offsets[j].end(), array.mutable_data() + 3 * j);
            return array;
          },
          "float32 (J, 3): the OFFSET of each joint.")
      .def_property_readonly(
          "end_sites",
          [](const Capture& c) {
            return jointArray<bool>(c, [](const BVH_Joint& joint) { return joint.isEndSite != 0; });
          },
          "bool (J,): which joints are End Sites.")
      .def_property_readonly(
          "channels",
          [](const Capture& c) {
            return perJoint(c, [](const BVH_Joint& joint) {
              std::vector<std::string> names;
              // Bounded twice: by the channels the joint has and by the size of the table that
              // holds them, so a larger count cannot read past the table. Going through unsigned
              // char keeps a stored char from turning negative on its way to the lookup.
              for (unsigned int k = 0; k < joint.loadedChannels && k < joint.channelType.size(); k++)
                names.emplace_back(bvh_channelName(static_cast<unsigned char>(joint.channelType[k])));
              return names;
            });
          },
          "The channels of each joint, in the order of the file (its columns of motion).")
      .def_property_readonly(
          "rotation_orders",
          [](const Capture& c) {
            // The return type is spelled out because the two returns differ in type; an empty
            // optional becomes None in Python.
            return perJoint(c, [](const BVH_Joint& joint) -> std::optional<std::string> {
              const unsigned int order = static_cast<unsigned char>(joint.channelRotationOrder);
              if (order == BVH_ROTATION_ORDER_NONE) return std::nullopt;
              return bvh_rotationOrderName(order);
            });
          },
          "The rotation order of each joint (\"ZXY\", ...), None without rotation.")
      .def_property_readonly("frame_time", [](const Capture& c) {
        std::shared_lock reading(c.lock);
        return c.motion.frameTime;
      })
      .def_property_readonly("frames", [](const Capture& c) {
        std::shared_lock reading(c.lock);
        return bvh_framesHeld(&c.motion);
      })
      .def_property_readonly("root", [](const Capture& c) {
        std::shared_lock reading(c.lock);
        return c.motion.rootJointID;
      })
      .def_property_readonly("path", [](const Capture& c) {
        std::shared_lock reading(c.lock);
        return c.motion.fileName;
      })
      .def_property_readonly("motion", &motionView,
                             "float32 (frames, values): the capture's own motion values, not a "
                             "copy; writing into it changes the capture.")
      .def("__len__", [](const Capture& c) {
        std::shared_lock reading(c.lock);
        return bvh_framesHeld(&c.motion);
      })
      .def("__repr__", [](const Capture& c) {
        std::shared_lock reading(c.lock);
        return "<ossiform.Capture " + std::to_string(bvh_jointsInUse(&c.motion)) + " joints, " +
               std::to_string(bvh_framesHeld(&c.motion)) + " frames of " +
               std::to_string(c.motion.numberOfValuesPerFrame) + " values>";
      })
      .def(
          "offset_position_rotation",
          rootChannelEdit<bvh_OffsetPositionRotation>("offset_position_rotation"),
          py::arg("position") = std::array<float, 3>{0, 0, 0},
          py::arg("rotation") = std::array<float, 3>{0, 0, 0},
          "Adds the position (in the file's units) and the rotation (degrees X, Y, Z) to the "
          "root's channels in every frame; returns the capture.")
      .def(
          "set_position_rotation",
          rootChannelEdit<bvh_SetPositionRotation>("set_position_rotation"),
          py::arg("position") = std::array<float, 3>{0, 0, 0},
          py::arg("rotation") = std::array<float, 3>{0, 0, 0},
          "Sets the root's position and rotation channels in every frame; returns the capture.")
      .def(
          "max_frames",
          [](const py::object& self, long long frames) {
            // Refused before the capture is locked, so the cast to unsigned below only ever sees
            // positive numbers.
            if (frames < 1) throw py::value_error("max_frames needs a positive count");
            return edited(self, "max_frames", [&](BVH_MotionCapture& motion) {
              return bvh_checkedEdit(&motion, "max_frames", [&] {
                // Compared in 64 bits before narrowing: a request for 5000000000 frames would wrap
                // to 705032704 as a 32-bit number and could cut a motion it should leave alone.
                // Asking for more frames than there are changes nothing and still counts as
                // success.
                if (static_cast<unsigned long long>(frames) < motion.numberOfFrames)
                  motion.numberOfFrames = static_cast<unsigned int>(frames);
                return 1;
              });
            });
          },
          py::arg("frames"), "Keeps at most this many frames; returns the capture.")
      .def(
          "normalize_names",
          [](const py::object& self) {
            return edited(self, "normalize_names", [&](BVH_MotionCapture& motion) {
              bvh_renameJointsForCompatibility(&motion);
              // The result of the renaming is not examined, so this edit always reports success to
              // edited.
              return 1;
            });
          },
          "Gives the joints the program's normalised names (load does it unless asked not to); "
          "returns the capture.")
      .def("save_bvh", &saveBVH, py::arg("path"),
           "Writes the capture as a BVH file with the program's writer.");

  module.def("load", &load, py::arg("path"), py::arg("normalize") = true, py::kw_only(),
             py::arg("threads") = 0,
             "Loads a BVH file, its frame lines read on `threads` threads (0: the cores the "
             "process may run on; the capture is the same for any count). Raises "
             "FileNotFoundError, PermissionError (OSError), ossiform.FormatError (a ValueError "
             "naming the line) or MemoryError.");
  module.def("loads", &loads, py::arg("data"), py::arg("normalize") = true, py::kw_only(),
             py::arg("threads") = 0, "Loads BVH text from bytes; threads and errors as load.");
  module.def("positions_3d", &positions3D, py::arg("capture"), py::arg("frames") = py::none(),
             py::kw_only(), py::arg("layout") = py::none(), py::arg("threads") = 0,
             "float32 (F, J, 3): the 3D position of every joint (End Sites included) in each "
             "frame, the values of the 3D dataset. frames: None (all), an index, a slice or "
             "indices. layout: a preset (coco17, h36m17, body25, mpii16) or a layout file, "
             "whose keypoints then stand in for the joints (F, K, 3), NaN for a keypoint the "
             "skeleton lacks. threads: 0 uses the cores the process may run on.");
  module.def("project", &project, py::arg("subject"), py::arg("camera") = py::none(),
             py::arg("occlusions") = false, py::kw_only(), py::arg("frames") = py::none(),
             py::arg("center") = py::none(), py::arg("layout") = py::none(),
             py::arg("threads") = 0,
             "(pixels float32 (..., 2), visible bool (...)) of a capture's joints (F, J) or of "
             "positions (..., 3), through the camera (default Camera()) with the dataset's "
             "rules: a point behind the camera or not finite is not visible and has the pixel "
             "(0, 0); with occlusions, hidden joints are not visible either. With a layout, "
             "its keypoints (F, K); a missing keypoint is NaN and not visible.");
  module.def("layout", &describeLayout, py::arg("capture"), py::arg("name"),
             "The layout (a preset or a layout file) resolved against the capture with the "
             "program's resolver: a dict of its name, keypoints, the joints each resolves to "
             "(empty when missing), the missing keypoints, the edges and the mirror pairs.");
}
