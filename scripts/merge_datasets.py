#!/usr/bin/env python3
"""Joins the COCO keypoints files or the NumPy archives that several runs of
ossiform wrote for one dataset (each run writes a file of its own: NAME.coco.json,
NAME.1.coco.json, ... and NAME.npz, NAME.1.npz, ...) into one file.

    scripts/merge_datasets.py OUT.coco.json dataset/NAME*.coco.json
    scripts/merge_datasets.py OUT.npz dataset/NAME*.npz

The kind follows from OUT's name. The inputs are joined in the order given.
COCO: images and annotations are renumbered from 1 in that order, each
annotation keeping its image. NumPy: the per-frame arrays are concatenated and
the sources of all inputs listed once each (with their frame_time), `source`
pointing into that list. The inputs must describe the same keypoints, skeleton
and camera; otherwise nothing is written and the status is 1. OUT is replaced
only once it is whole, and may not be one of the inputs. The merge holds the
joined file in memory (numpy.savez writes it from whole arrays).
"""
import json
import os
import sys
import tempfile

FRAME_ARRAYS = ("keypoints_2d", "visibility", "keypoints_3d", "frame", "source")
SHARED_ARRAYS = ("keypoint_names", "edges", "mirror", "camera_K", "camera_R", "camera_t",
                 "image_size")


class MergeError(Exception):
    pass


def _write_replacing(out, write):
    """Writes through `write(file)` into a temporary file beside OUT, then
    renames it over OUT."""
    folder = os.path.dirname(os.path.abspath(out))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(out) + ".")
    try:
        with os.fdopen(handle, "wb") as file:
            write(file)
        os.chmod(temporary, 0o666 & ~_umask())
        os.replace(temporary, out)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def merge_coco(out, inputs):
    merged = None
    images, annotations = [], []
    for path in inputs:
        with open(path, encoding="utf-8") as file:
            document = json.load(file)
        if not isinstance(document, dict) or not all(
                isinstance(document.get(key), list) for key in ("images", "annotations", "categories")):
            raise MergeError(f"{path}: not a COCO keypoints file")
        if merged is None:
            merged = {key: value for key, value in document.items()
                      if key not in ("images", "annotations")}
        for key in ("categories", "ossiform"):
            if document.get(key) != merged.get(key):
                raise MergeError(f"{path}: its {key} differ from those of {inputs[0]}")
        renumbered = {}
        for image in document["images"]:
            if image.get("id") in renumbered:
                raise MergeError(f"{path}: image id {image.get('id')} occurs twice")
            renumbered[image.get("id")] = len(images) + 1
            images.append(dict(image, id=len(images) + 1))
        for annotation in document["annotations"]:
            if annotation.get("image_id") not in renumbered:
                raise MergeError(f"{path}: annotation {annotation.get('id')} has no image")
            annotations.append(dict(annotation, id=len(annotations) + 1,
                                    image_id=renumbered[annotation["image_id"]]))
    merged["images"] = images
    merged["annotations"] = annotations
    text = json.dumps(merged, separators=(",", ":"), ensure_ascii=False) + "\n"
    _write_replacing(out, lambda file: file.write(text.encode("utf-8")))


def merge_npz(out, inputs):
    import numpy as np

    frames = {name: [] for name in FRAME_ARRAYS}
    shared = None
    sources, frame_times = [], []
    known = {}  # (source, frame_time): its index in the merged list
    for path in inputs:
        with np.load(path, allow_pickle=False) as archive:
            missing = [name for name in FRAME_ARRAYS + SHARED_ARRAYS + ("sources", "frame_time")
                       if name not in archive.files]
            if missing:
                raise MergeError(f"{path}: not a dataset archive (no {', '.join(missing)})")
            arrays = {name: archive[name] for name in archive.files}
        if shared is None:
            shared = {name: arrays[name] for name in SHARED_ARRAYS}
        for name in SHARED_ARRAYS:
            if arrays[name].shape != shared[name].shape or not np.array_equal(arrays[name], shared[name]):
                raise MergeError(f"{path}: its {name} differ from those of {inputs[0]}")
        if len(arrays["sources"]) != len(arrays["frame_time"]):
            raise MergeError(f"{path}: sources and frame_time differ in length")
        # The sources of this input, as indices into the merged list.
        index = []
        for name, frame_time in zip(arrays["sources"].tolist(), arrays["frame_time"].tolist()):
            key = (name, frame_time)
            if key not in known:
                known[key] = len(sources)
                sources.append(name)
                frame_times.append(frame_time)
            index.append(known[key])
        source = arrays["source"]
        if source.size and (source.min() < 0 or source.max() >= len(index)):
            raise MergeError(f"{path}: a source index lies outside its sources")
        for name in FRAME_ARRAYS:
            frames[name].append(arrays[name])
        frames["source"][-1] = np.asarray(index, dtype=np.int32)[source] if source.size else source
    result = {name: np.concatenate(parts) for name, parts in frames.items()}
    result.update(shared)
    result["sources"] = np.array(sources, dtype=str) if sources else np.zeros(0, dtype="<U1")
    result["frame_time"] = np.array(frame_times, dtype=np.float32)
    _write_replacing(out, lambda file: np.savez(file, **result))


def main(arguments):
    if len(arguments) < 2:
        sys.stderr.write("usage: merge_datasets.py OUT.coco.json|OUT.npz IN...\n")
        return 2
    out, inputs = arguments[0], arguments[1:]
    if any(os.path.exists(path) and os.path.exists(out) and os.path.samefile(path, out)
           for path in inputs):
        sys.stderr.write(f"{out} is also an input: give the merged file a name of its own\n")
        return 1
    try:
        if out.endswith(".json"):
            merge_coco(out, inputs)
        elif out.endswith(".npz"):
            merge_npz(out, inputs)
        else:
            sys.stderr.write(f"{out}: the name must end in .coco.json or .npz\n")
            return 2
    except (MergeError, OSError, ValueError) as error:
        sys.stderr.write(f"{error}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
