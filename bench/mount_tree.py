"""The mount's bench case: `cp -r` of a tree of files out of a parlane-mount mount, beside
parlane-cli fetching the same tree, through one paced cable to the same far end."""

import os
import shutil
import signal
import subprocess
import time

import benchlib as bl

TREE_DIRS, TREE_FILES_PER_DIR = 5, 10  # 50 files
TREE_SIZES = (512, 1024, 2048, 3000, 4096)


def fuse_unusable():
    """Why FUSE cannot mount here, or None."""
    try:
        os.close(os.open("/dev/fuse", os.O_RDWR))
    except OSError as e:
        return f"/dev/fuse: {e.strerror}"
    if not shutil.which("fusermount3"):
        return "no fusermount3 (Debian package fuse3)"
    return None


def make_tree(drive, rng):
    """C:\\TREE\\Dn\\Fnn.BIN on the far end's drive; returns {relative path: bytes}."""
    files = {}
    for d in range(TREE_DIRS):
        folder = os.path.join(drive, "TREE", f"D{d}")
        os.makedirs(folder)
        for f in range(TREE_FILES_PER_DIR):
            size = TREE_SIZES[(d * TREE_FILES_PER_DIR + f) % len(TREE_SIZES)]
            rel = os.path.join(f"D{d}", f"F{f:02d}.BIN")
            files[rel] = bl.random_file(os.path.join(drive, "TREE", rel), size, rng)
    return files


def same_tree(dest, files):
    return all(os.path.exists(os.path.join(dest, rel)) and
               bl.read(os.path.join(dest, rel)) == data for rel, data in files.items())


def cli_tree(progs, link, baud, files, dest):
    """Seconds for parlane-cli to fetch the tree: `get -r` where the client has it, else
    one `get` a file (each run connects and hangs up). Returns (seconds, form)."""
    os.makedirs(dest)  # get -r copies into an existing directory
    p = bl.cli(progs["parlane-cli"], link, baud, "get", "-r", "C:\\TREE", dest, timeout=600)
    if p.rc == 0 and same_tree(os.path.join(dest, "TREE"), files):
        return p.seconds, "parlane-cli get -r"
    if p.rc != 2:
        bl.log(f"bench: parlane-cli get -r failed: rc {p.rc}: {p.text()[:300]}")
        return None, "parlane-cli get -r"
    shutil.rmtree(dest, ignore_errors=True)
    seconds = 0.0
    for rel in files:
        folder = os.path.join(dest, "TREE", os.path.dirname(rel))
        os.makedirs(folder, exist_ok=True)
        p = bl.cli(progs["parlane-cli"], link, baud, "get", "C:\\TREE\\" + rel.replace("/", "\\"),
                   folder, timeout=120)
        if p.rc != 0:
            bl.log(f"bench: parlane-cli get {rel} failed: rc {p.rc}: {p.text()[:300]}")
            return None, "parlane-cli get, a run a file"
        seconds += p.seconds
    ok = same_tree(os.path.join(dest, "TREE"), files)
    return (seconds if ok else None), "parlane-cli get, a run a file"


def mount_tree(progs, link, baud, files, work):
    """Seconds of `cp -r` out of the mount (the mount made beforehand, not counted)."""
    mnt = os.path.join(work, "mnt")
    dest = os.path.join(work, "from-mount")
    os.makedirs(mnt)
    fuse = bl.Process([progs["parlane-mount"], "--device", link, "--baud", str(baud), "-f",
                       mnt], stdin=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while not os.path.ismount(mnt):
            if fuse.wait(0) is not None or time.monotonic() > deadline:
                bl.log(f"bench: parlane-mount did not mount: {fuse.text()[:300]}")
                return None
            time.sleep(0.02)
        started = time.monotonic()
        cp = subprocess.run(["cp", "-r", os.path.join(mnt, "C", "TREE"), dest],
                            capture_output=True, timeout=600)
        seconds = time.monotonic() - started
        if cp.returncode != 0 or not same_tree(dest, files):
            bl.log(f"bench: cp -r out of the mount failed: {cp.stderr.decode()[:300]}")
            return None
        return seconds
    finally:
        if os.path.ismount(mnt):
            subprocess.run(["fusermount3", "-u", mnt], capture_output=True)
        fuse.stop(signal.SIGINT, grace=30)


def mount_tree_case(progs, baud, seed):
    """{"mount": seconds, "cli": seconds, "cli_form": text, "files": n, "bytes": n} or
    {"skipped": why}."""
    why = fuse_unusable() or (None if progs.get("parlane-mount") else "parlane-mount not built")
    if why:
        return {"skipped": why}
    work = bl.workdir("bench-mount-tree-")
    try:
        drive = os.path.join(work, "drive")
        os.makedirs(drive)
        files = make_tree(drive, bl.rng_for(seed))
        cable = bl.Cable(progs["cable"], work, baud)
        try:
            sim = bl.Palmsim(progs["palmsim"], drive, device=cable.b)
            try:
                cli_s, form = cli_tree(progs, cable.a, baud, files, os.path.join(work, "from-cli"))
                mount_s = mount_tree(progs, cable.a, baud, files, work)
            finally:
                sim.close()
        finally:
            cable.close()
        return {"mount": mount_s, "cli": cli_s, "cli_form": form, "files": len(files),
                "bytes": sum(len(d) for d in files.values())}
    finally:
        shutil.rmtree(work, ignore_errors=True)
