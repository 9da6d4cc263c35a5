"""The cluster scripts on a real single-node Slurm: munged, slurmctld and slurmd
started here in a scratch folder, jobs submitted with --export=NONE as sites
do, from another folder than the checkout. The per-file datasets and the shared
dataset equal the serial run of the same files and seeds byte for byte; a
cancelled task followed by a resubmission gives the same bytes; a broken
capture is reported with its reason while the others are done; the array is
packed to the cluster's MaxArraySize."""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from script_test_support import read, paths, skip

source, binary = paths()
search = os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/usr/bin", "/sbin"])
tools = {name: shutil.which(name, path=search)
         for name in ("munged", "slurmctld", "slurmd", "sbatch", "squeue", "scontrol", "scancel", "sinfo")}
missing = [name for name, path in tools.items() if path is None]
if missing:
    skip(f"Slurm is not installed ({', '.join(missing)} missing): apt-get install slurm-wlm munge")
if os.geteuid() != 0:
    skip("a Slurm node starts its jobs as root: run the test as root, as CI does")

scripts = os.path.join(source, "scripts")
submit = os.path.join(scripts, "slurm_submit.sh")
example = os.path.join(source, "Motions", "example.bvh")
options = ["--randomize2D", "1500", "3500", "-15", "-180", "-15", "15", "180", "15"]
kinds = ("2d", "3d", "bvh")
failures = []


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Cluster:
    """One node of two CPUs, its controller and the authentication daemon,
    stopped exactly as started."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        host = socket.gethostname().split(".")[0]
        munge = os.path.join(folder, "munge")
        os.makedirs(munge)
        # munged refuses a socket in a folder that others cannot search,
        # all the way up.
        for path in (os.path.dirname(folder), folder, munge):
            os.chmod(path, 0o755)
        key = os.path.join(munge, "munge.key")
        with open(os.open(key, os.O_WRONLY | os.O_CREAT, 0o400), "wb") as file:
            file.write(os.urandom(1024))
        self.socket = os.path.join(munge, "socket")
        for name in ("state", "spool"):
            os.makedirs(os.path.join(folder, name))
        self.config = os.path.join(folder, "slurm.conf")
        with open(self.config, "w") as file:
            file.write(f"""ClusterName=ossiform
SlurmctldHost={host}(127.0.0.1)
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
SlurmUser=root
AuthType=auth/munge
AuthInfo=socket={self.socket}
CredType=cred/munge
StateSaveLocation={folder}/state
SlurmdSpoolDir={folder}/spool
SlurmctldPidFile={folder}/slurmctld.pid
SlurmdPidFile={folder}/slurmd.pid
SlurmctldLogFile={folder}/slurmctld.log
SlurmdLogFile={folder}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
MailProg=/bin/true
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
KillWait=2
MaxArraySize=4
NodeName={host} NodeAddr=127.0.0.1 CPUs=2 RealMemory=2000 State=UNKNOWN
PartitionName=test Nodes={host} Default=YES MaxTime=INFINITE State=UP
""")
        self.environment = dict(os.environ, SLURM_CONF=self.config, SBATCH_EXPORT="NONE")
        self.host = host
        self.key = key

    def start(self):
        logs = open(os.path.join(self.folder, "daemons.log"), "w")
        self.logs = logs
        munge = os.path.dirname(self.key)
        self.launch([tools["munged"], "--foreground", f"--socket={self.socket}",
                     f"--key-file={self.key}", f"--pid-file={munge}/munged.pid",
                     f"--log-file={munge}/munged.log", f"--seed-file={munge}/munged.seed"])
        self.wait_for(lambda: os.path.exists(self.socket), "munged's socket")
        self.launch([tools["slurmctld"], "-D", "-i", "-f", self.config])
        self.launch([tools["slurmd"], "-D", "-N", self.host, "-f", self.config])
        self.wait_for(lambda: "idle" in self.command([tools["sinfo"], "-h", "-o", "%t"]).stdout,
                      "an idle node")

    def launch(self, command):
        self.processes.append(subprocess.Popen(command, stdout=self.logs, stderr=subprocess.STDOUT,
                                               env=self.environment))

    def wait_for(self, condition, what, seconds=60):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                raise RuntimeError(f"no {what} after {seconds} s; see {self.folder}")
            if any(process.poll() is not None for process in self.processes):
                raise RuntimeError(f"a daemon ended while waiting for {what}")
            time.sleep(0.2)

    def daemon_logs(self):
        texts = []
        for name in ("daemons.log", "slurmctld.log", "slurmd.log", "munge/munged.log"):
            path = os.path.join(self.folder, name)
            if os.path.exists(path):
                texts.append(f"== {name}\n" + read(path).decode(errors="replace")[-1500:])
        return "\n".join(texts)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.logs.close()

    def command(self, words, **keywords):
        return subprocess.run(words, env=self.environment, capture_output=True, text=True, **keywords)

    def wait_for_jobs(self, jobs, seconds=180):
        self.wait_for(lambda: not self.command([tools["squeue"], "-h", "-o", "%i", "-j",
                                                ",".join(jobs)]).stdout.strip(),
                      f"end of jobs {jobs}", seconds)

    def job(self, job):
        """(state, exit status) of a finished job; without accounting,
        scontrol knows it for MinJobAge seconds."""
        text = self.command([tools["scontrol"], "show", "job", job]).stdout
        state = re.search(r"JobState=(\S+)", text)
        status = re.search(r"ExitCode=(\d+):", text)
        return (state.group(1) if state else None, int(status.group(1)) if status else None)


def submitted(result):
    """The job ids slurm_submit.sh printed."""
    if result.returncode != 0:
        raise RuntimeError(f"slurm_submit.sh ended with {result.returncode}:\n{result.stderr}")
    array = re.search(r"^array job (\d+)", result.stdout, re.M)
    merge = re.search(r"^merge job (\d+)", result.stdout, re.M)
    return (array.group(1) if array else None), merge.group(1)


def serial(files, out, shared=None):
    """The serial run the scripts promise: file k of the folder seeded with
    40 + k, one process after the other."""
    os.makedirs(out)
    for k, path in enumerate(files):
        name = os.path.basename(path)[:-4]
        directory = out if shared else os.path.join(out, name)
        os.makedirs(directory, exist_ok=True)
        subprocess.run([binary, "--haltonerror", "--from", path, "--seed", str(40 + k)] + options +
                       ["--csv", directory, f"{shared or name}.csv", "all"], capture_output=True)


def dataset(folder, name):
    return [read(os.path.join(folder, f"{kind}_{name}.csv")) for kind in kinds]


work = tempfile.mkdtemp(prefix="ossiform_slurm_")
cluster = Cluster(os.path.join(work, "cluster"))
try:
    cluster.start()
    # Submitted from a folder of its own, not the checkout, with a relative
    # program path that the submission makes absolute.
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(os.path.join(elsewhere, "bin"))
    os.symlink(binary, os.path.join(elsewhere, "bin", "ossiform"))

    # Five captures, one a link and one broken: more than MaxArraySize = 4
    # tasks of one file, so two files go to each task.
    captures = os.path.join(work, "captures")
    os.makedirs(captures)
    for name in ("a", "b", "d"):
        shutil.copy(example, os.path.join(captures, f"{name}.bvh"))
    os.symlink(example, os.path.join(captures, "c.bvh"))
    with open(os.path.join(captures, "broken.bvh"), "w") as file:
        file.write("HIERARCHY\nnot a capture\n")
    files = sorted(os.path.join(captures, name) for name in os.listdir(captures))
    expected = os.path.join(work, "serial")
    serial(files, expected)

    out = os.path.join(work, "per_file")
    array, merge = submitted(cluster.command(
        [submit, "-s", "40", "-o", out, "-b", "bin/ossiform", captures] + options, cwd=elsewhere))
    # A second submission into the folder while the first runs is refused.
    twice = cluster.command([submit, "-s", "40", "-o", out, "-b", binary, captures] + options)
    if twice.returncode != 2 or f"jobs {array} {merge} of an earlier submission" not in twice.stderr:
        failures.append(f"submitted twice at once: status {twice.returncode}, {twice.stderr!r}")
    cluster.wait_for_jobs([array, merge])
    submission = os.path.join(out, "logs", "1")
    tasks = read(os.path.join(submission, "tasks")).decode().splitlines()
    if tasks != ["0 1", "2 3", "4"]:
        failures.append(f"five files for at most four tasks: tasks {tasks}")
    for path in files:
        name = os.path.basename(path)[:-4]
        if name != "broken" and dataset(os.path.join(out, name), name) != \
                dataset(os.path.join(expected, name), name):
            failures.append(f"per-file dataset of {name} differs from the serial run")
    if os.path.exists(os.path.join(out, "broken")):
        failures.append("the broken capture left a dataset folder")
    summary = read(os.path.join(submission, "merge.out")).decode()
    if "5 files: 4 done, 1 failed, 0 skipped" not in summary or \
            "failed: broken.bvh: status 1: " not in summary:
        failures.append(f"per-file summary: {summary!r}")
    # The broken capture is file 2, in task 1.
    if cluster.job(merge) != ("FAILED", 1) or cluster.job(f"{array}_1") != ("FAILED", 1) or \
            cluster.job(f"{array}_0") != ("COMPLETED", 0):
        failures.append(f"states: merge {cluster.job(merge)}, tasks {cluster.job(f'{array}_0')} "
                        f"{cluster.job(f'{array}_1')}")
    logs = sorted(os.listdir(submission))
    if [log for log in logs if log.startswith("slurm-")] or os.listdir(elsewhere) != ["bin"] or \
            not {"task-0.out", "task-1.out", "task-2.out", "merge.out", "a.log"} <= set(logs):
        failures.append(f"logs: {logs} in the submission, {os.listdir(elsewhere)} where submitted")

    # Other words into the same folder are refused before anything runs.
    other = cluster.command([submit, "-s", "41", "-o", out, "-b", binary, captures] + options)
    if other.returncode != 2 or "resubmit with the same words" not in other.stderr or \
            os.path.exists(os.path.join(out, "logs", "2")):
        failures.append(f"other words: status {other.returncode}, {other.stderr!r}")

    # One shared dataset of four captures of one skeleton, with capture c's
    # task cancelled after its program wrote every row into the staging folder:
    # the resubmission of the same words redoes c alone, and the merge gives
    # the serial bytes, no row twice.
    same = os.path.join(work, "same")
    os.makedirs(same)
    for name in ("a", "b", "c", "d"):
        shutil.copy(example, os.path.join(same, f"{name}.bvh"))
    same_files = sorted(os.path.join(same, name) for name in os.listdir(same))
    serial(same_files, os.path.join(work, "serial_shared"), "all")
    flag = os.path.join(work, "c_started")
    stalling = os.path.join(work, "stalling_ossiform")
    with open(stalling, "w") as file:
        file.write(f"""#!/bin/sh
# The program, stopping for a long while after capture c the first time.
case "$*" in
  *"/c.bvh "*) if [ ! -e {flag} ]; then
                 {binary} "$@"; status=$?; touch {flag}; sleep 600; exit $status
               fi ;;
esac
exec {binary} "$@"
""")
    os.chmod(stalling, 0o755)
    shared = os.path.join(work, "shared")
    words = [submit, "-s", "40", "-o", shared, "-n", "all", "-b", stalling, same] + options
    array, merge = submitted(cluster.command(words))
    # Two CPUs: a and b first, then c and d.
    cluster.wait_for(lambda: os.path.exists(flag) and all(
        os.path.isdir(os.path.join(shared, "parts", name)) for name in "abd"), "capture c's rows", 120)
    staged = os.path.join(shared, ".staging", "c.1", "2d_all.csv")
    cancel = cluster.command([tools["scancel"], array])
    cluster.wait_for_jobs([array, merge])
    summary = read(os.path.join(shared, "logs", "1", "merge.out")).decode()
    if cancel.returncode != 0 or not re.search(r"failed: c\.bvh: (stopped by a signal|its task 2 did "
                                               r"not finish)", summary) or \
            cluster.job(merge)[1] != 1 or os.path.exists(staged):
        failures.append(f"cancelled: {cancel.stderr!r}, merge {cluster.job(merge)}, {summary!r}")
    array, merge = submitted(cluster.command(words))
    cluster.wait_for_jobs([array, merge])
    summary = read(os.path.join(shared, "logs", "2", "merge.out")).decode()
    if dataset(shared, "all") != dataset(os.path.join(work, "serial_shared"), "all"):
        failures.append("the shared dataset after a cancel and a resubmission differs from the "
                        "serial run")
    if cluster.job(merge) != ("COMPLETED", 0) or "4 files: 1 done, 0 failed, 3 skipped" not in summary or \
            read(os.path.join(shared, "logs", "2", "tasks")) != b"2\n" or \
            os.path.exists(os.path.join(shared, ".staging")):
        failures.append(f"resubmission: merge {cluster.job(merge)}, {summary!r}")
except RuntimeError as error:
    failures.append(str(error) + "\n" + cluster.daemon_logs())
finally:
    cluster.stop()
    shutil.rmtree(work)

if failures:
    sys.exit("\n".join(failures))
print("a real Slurm: per-file and shared datasets equal the serial run, after a cancel too")
