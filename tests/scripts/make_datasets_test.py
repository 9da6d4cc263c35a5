"""The batch script on the real captures: one dataset per file with rows
aligned across its three files, the same bytes on a rerun, the same bytes as
the cluster tasks of the same files run without a cluster, and one shared
dataset holding every file's rows."""
import glob
import os
import shutil
import subprocess
import sys

from script_test_support import paths, read, real_data, run, scratch, skip

source, binary = paths()
data = real_data()
if shutil.which("parallel") is None:
    skip("GNU parallel is not installed (apt-get install parallel)")

batch = os.path.join(source, "scripts", "make_datasets.sh")
options = ["--randomize2D", "1500", "3500", "-15", "-180", "-15", "15", "180", "15"]
files = sorted(name[:-4] for name in os.listdir(data) if name.endswith(".bvh"))
failures = []


def rows(path):
    return read(path).count(b"\n") - 1


def datasets(out):
    return {name: [read(os.path.join(out, name, f"{kind}_{name}.csv")) for kind in ("2d", "3d", "bvh")]
            for name in files}


work = scratch("make_datasets")
first, second = os.path.join(work, "first"), os.path.join(work, "second")
for out in (first, second):
    run([batch, "-j", "2", "-s", "40", "-o", out, "-b", binary, data] + options)
produced = datasets(first)
for name, texts in produced.items():
    counts = [text.count(b"\n") - 1 for text in texts]
    if len(set(counts)) != 1 or counts[0] < 1:
        failures.append(f"{name}: rows of 2d, 3d, bvh = {counts}")
if produced != datasets(second):
    failures.append("a rerun with the same seed wrote other bytes")

# A rerun into the same folder would append every row a second time: it is
# refused before anything runs, unless -a asks to append.
again = subprocess.run([batch, "-j", "2", "-s", "40", "-o", first, "-b", binary, data] + options,
                       capture_output=True, text=True)
if again.returncode != 2 or "exists already" not in again.stderr or datasets(first) != produced:
    failures.append(f"rerun into the same folder: status {again.returncode}, {again.stderr!r}")
run([batch, "-a", "-j", "2", "-s", "40", "-o", second, "-b", binary, data] + options)
for name, texts in datasets(second).items():
    header = produced[name][0].split(b"\n", 1)[0] + b"\n"
    if texts[0] != produced[name][0] + produced[name][0][len(header):]:
        failures.append(f"{name}: -a did not append the rows once more")

# The cluster scripts without a cluster, as Kubernetes or xargs run them: the
# tasks of a prepared submission, one by its Kubernetes index, write what the
# batch wrote for each file.
submit = os.path.join(source, "scripts", "slurm_submit.sh")
task_script = os.path.join(source, "scripts", "dataset_task.sh")
merge_script = os.path.join(source, "scripts", "dataset_merge.sh")
cluster = os.path.join(work, "cluster")
prepared = run([submit, "-p", "-f", "3", "-s", "40", "-o", cluster, "-b", binary, data] + options)
submission = os.path.join(cluster, "logs", "1")
tasks = (len(files) + 2) // 3
if f"prepared {submission}: {tasks} tasks for {len(files)} of {len(files)} files" not in prepared.stdout:
    failures.append(f"prepared: {prepared.stdout!r}")
run([task_script, submission], env=dict(os.environ, JOB_COMPLETION_INDEX="0"))
for task in range(1, tasks):
    run([task_script, submission, str(task)])
merged = run([merge_script, submission])
if datasets(cluster) != produced or \
        f"{len(files)} files: {len(files)} done, 0 failed, 0 skipped" not in merged.stdout:
    failures.append(f"the cluster tasks wrote other bytes than the batch script: {merged.stdout!r}")
# A task run again skips what it did, and a resubmission has nothing to do.
run([task_script, submission, "0"])
again = run([submit, "-p", "-f", "3", "-s", "40", "-o", cluster, "-b", binary, data] + options)
if datasets(cluster) != produced or read(os.path.join(submission, "results", "0")) != \
        b"skipped: done by an earlier run\n" or "0 tasks for 0 of" not in again.stdout:
    failures.append(f"cluster task run again: {again.stdout!r}")

# One dataset shared by the processes of captures of one skeleton (copies of
# one real file here) holds every file's rows, aligned.
same = os.path.join(work, "same_skeleton")
os.makedirs(same)
copies = ["a", "b", "c", "d"]
for copy in copies:
    shutil.copy(os.path.join(data, files[-1] + ".bvh"), os.path.join(same, copy + ".bvh"))
shared = os.path.join(work, "shared")
run([batch, "-j", "4", "-s", "40", "-o", shared, "-n", "all", "-b", binary, same] + options)
counts = [rows(os.path.join(shared, f"{kind}_all.csv")) for kind in ("2d", "3d", "bvh")]
alone = os.path.join(work, "alone")
run([batch, "-j", "4", "-s", "40", "-o", alone, "-b", binary, same] + options)
expected = sum(rows(os.path.join(alone, copy, f"2d_{copy}.csv")) for copy in copies)
if counts != [expected] * 3:
    failures.append(f"shared dataset rows {counts}, expected {expected} in each")
# The same shared dataset from cluster tasks: the merge puts the camera file of
# the parts beside it, and a part of another camera adds no rows.
shared_camera = read(os.path.join(shared, "all.csv.camera.json"))
on_cluster = os.path.join(work, "shared_cluster")
run([submit, "-p", "-f", "2", "-s", "40", "-o", on_cluster, "-n", "all", "-b", binary, same] + options)
shared_submission = os.path.join(on_cluster, "logs", "1")
for task in range(2):
    run([task_script, shared_submission, str(task)])
run([merge_script, shared_submission])
if read(os.path.join(on_cluster, "all.csv.camera.json")) != shared_camera or \
        [rows(os.path.join(on_cluster, f"{kind}_all.csv")) for kind in ("2d", "3d", "bvh")] != counts:
    failures.append("the cluster's shared dataset: other rows or another camera file")
with open(os.path.join(on_cluster, "parts", "c", "all.csv.camera.json"), "wb") as other:
    other.write(shared_camera.replace(b'"width": 1920', b'"width": 1280'))
remerged = subprocess.run([merge_script, shared_submission], capture_output=True, text=True)
if remerged.returncode != 1 or "failed: c.bvh: its camera file all.csv.camera.json differs from " \
        "that of a, the first file of the shared dataset" not in remerged.stdout or \
        rows(os.path.join(on_cluster, "2d_all.csv")) != counts[0] - rows(os.path.join(alone, "c", "2d_c.csv")) or \
        read(os.path.join(on_cluster, "all.csv.camera.json")) != shared_camera:
    failures.append(f"a part of another camera: status {remerged.returncode}, {remerged.stdout!r}")

# Captures of other skeletons cannot share one dataset: a file whose columns
# differ from the shared headers adds no rows to any of the three files and
# counts as failed, so every row of the shared files lies under its own header
# and row k of the three files still describes one pose.
mixed = os.path.join(work, "mixed")
status = subprocess.run([batch, "-j", "4", "-s", "40", "-o", mixed, "-n", "all", "-b", binary,
                         data] + options, capture_output=True).returncode
kinds = ("2d", "3d", "bvh")
shared_files = [read(os.path.join(mixed, f"{kind}_all.csv")).split(b"\n")[:-1] for kind in kinds]
headers = [lines[0] for lines in shared_files]
matching = [texts for texts in produced.values()
            if [text.split(b"\n")[0] for text in texts] == headers]
wanted = sum(texts[0].count(b"\n") - 1 for texts in matching)
for kind, (header, *lines) in zip(kinds, shared_files):
    if len(lines) != wanted or any(line.count(b",") != header.count(b",") for line in lines):
        failures.append(f"mixed skeletons, {kind}: {len(lines)} rows, expected {wanted} "
                        "under one header")
if status != len(files) - len(matching):
    failures.append(f"mixed skeletons: status {status}, expected "
                    f"{len(files) - len(matching)} failed files")

# Where only `make run` built the program (build-tool/ossiform), the scripts
# find it there without -b or OSSIFORM.
tree = os.path.join(work, "tree")
os.makedirs(os.path.join(tree, "scripts"))
os.makedirs(os.path.join(tree, "build-tool"))
for script in ("make_datasets.sh", "slurm_submit.sh", "dataset_task.sh", "dataset_merge.sh",
               "datasets_common.sh"):
    shutil.copy(os.path.join(source, "scripts", script), os.path.join(tree, "scripts"))
os.symlink(binary, os.path.join(tree, "build-tool", "ossiform"))
one = os.path.join(work, "one")
os.makedirs(one)
shutil.copy(os.path.join(source, "Motions", "example.bvh"), one)
run([os.path.join(tree, "scripts", "make_datasets.sh"), "-o", os.path.join(work, "tool_out"), one])
tool_rows = rows(os.path.join(work, "tool_out", "example", "2d_example.csv"))
run([os.path.join(tree, "scripts", "slurm_submit.sh"), "-p", "-o", os.path.join(work, "tool_slurm"), one])
run([os.path.join(tree, "scripts", "dataset_task.sh"), os.path.join(work, "tool_slurm", "logs", "1"), "0"])
slurm_rows = rows(os.path.join(work, "tool_slurm", "example", "2d_example.csv"))
if tool_rows != 300 or slurm_rows != 300:
    failures.append(f"build-tool/ossiform: {tool_rows} and {slurm_rows} rows, expected 300")

# A missing folder and a file that fails are reported.
missing = subprocess.run([batch, "-b", binary, os.path.join(work, "nothing")], capture_output=True, text=True)
if missing.returncode != 2 or "is not a folder" not in missing.stderr:
    failures.append(f"missing folder: status {missing.returncode}, {missing.stderr!r}")
broken_dir = os.path.join(work, "broken")
os.makedirs(broken_dir)
with open(os.path.join(broken_dir, "broken.bvh"), "w") as broken:
    broken.write("not a capture\n")
shutil.copy(os.path.join(source, "Motions", "example.bvh"), broken_dir)
failed = subprocess.run([batch, "-b", binary, "-o", os.path.join(work, "broken_out"), broken_dir],
                        capture_output=True, text=True)
if failed.returncode != 1 or "2 files, 1 failed" not in failed.stderr or \
        "failed: broken.bvh (status 1): " + os.path.join(broken_dir, "broken.bvh") + \
        ": not a BVH file" not in failed.stderr:
    failures.append(f"one failing file: status {failed.returncode}, {failed.stderr!r}")

# A symbolic link to a capture is a capture; one that leads nowhere is a file
# that fails, named at the end.
links = os.path.join(work, "links")
os.makedirs(links)
os.symlink(os.path.join(source, "Motions", "example.bvh"), os.path.join(links, "a.bvh"))
os.symlink(os.path.join(work, "nothing.bvh"), os.path.join(links, "b.bvh"))
linked = subprocess.run([batch, "-b", binary, "-o", os.path.join(work, "links_out"), links],
                        capture_output=True, text=True)
if linked.returncode != 1 or "2 files, 1 failed" not in linked.stderr or \
        "failed: b.bvh (status 1)" not in linked.stderr or \
        rows(os.path.join(work, "links_out", "a", "2d_a.csv")) != 300:
    failures.append(f"links: status {linked.returncode}, {linked.stderr!r}")

if failures:
    sys.exit("\n".join(failures))
print(f"{len(files)} real files: batch, rerun, cluster tasks and shared dataset agree")
