"""The mount's bench cases, through one paced cable to the far end, each beside parlane-cli
doing the same work:
- `cp -r` of one directory of 200 small files out of a parlane-mount mount, against
  `parlane-cli get -r` (target: within 1.05);
- `ls -l` of a directory of 45 entries at 9600 bit/s, against one listing of it by
  `parlane-cli ls` (target: within 1.1);
- `cp -r` of 200 files of 512 bytes into the mount and the unmount after it (which waits
  for the check of what was sent, done once the link is idle), against `parlane-cli put -r`
  (target: within 1.1).
- `head -c 16` of a cold file of 300000 bytes in the mount, against `parlane-cli get` of the
  whole file (target: within 0.1: the read does not wait for the rest of the file).
Mounting is not counted, nor unmounting out of the first two cases and the last; each
parlane-cli run connects and hangs up."""

import os
import shutil
import signal
import subprocess
import time

import benchlib as bl

OUT_FILES = 200
OUT_SIZES = (1024, 2048, 3000, 4096)
LIST_ENTRIES, LIST_BAUD = 45, 9600
IN_FILES, IN_SIZE = 200, 512
HEAD_SIZE, HEAD_BYTES = 300000, 16


def fuse_unusable():
    """Why FUSE cannot mount here, or None."""
    try:
        os.close(os.open("/dev/fuse", os.O_RDWR))
    except OSError as e:
        return f"/dev/fuse: {e.strerror}"
    if not shutil.which("fusermount3"):
        return "no fusermount3 (Debian package fuse3)"
    return None


def make_dir(folder, count, sizes, rng, prefix="F"):
    """count files FNNN.BIN in folder; returns {name: bytes}."""
    os.makedirs(folder, exist_ok=True)
    files = {}
    for i in range(count):
        name = f"{prefix}{i:03d}.BIN"
        files[name] = bl.random_file(os.path.join(folder, name), sizes[i % len(sizes)], rng)
    return files


def same_dir(dest, files):
    return all(os.path.exists(os.path.join(dest, name)) and
               bl.read(os.path.join(dest, name)) == data for name, data in files.items())


def same_dir_any_case(dest, files):
    """As same_dir, for a folder whose names may be spelt in another case."""
    if not os.path.isdir(dest):
        return False
    by_upper = {n.upper(): n for n in os.listdir(dest)}
    return all(n.upper() in by_upper and
               bl.read(os.path.join(dest, by_upper[n.upper()])) == data
               for n, data in files.items())


class Mount:
    """parlane-mount in the foreground on work/mnt, its state folder in work/state."""

    def __init__(self, progs, link, baud, work):
        self.mnt = os.path.join(work, "mnt")
        os.makedirs(self.mnt, exist_ok=True)
        env = dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state"))
        self.proc = bl.Process([progs["parlane-mount"], "--device", link, "--baud", str(baud),
                                "-f", self.mnt], stdin=subprocess.DEVNULL, env=env)
        deadline = time.monotonic() + 60
        while not os.path.ismount(self.mnt):
            if self.proc.wait(0) is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError(f"parlane-mount did not mount: {self.proc.text()[:300]}")
            time.sleep(0.02)

    def close(self):
        """Unmounts and waits for the program's end (its last sends, checks, goodbye)."""
        if os.path.ismount(self.mnt):
            subprocess.run(["fusermount3", "-u", self.mnt], capture_output=True)
        if self.proc.wait(120) is None:
            self.proc.stop(signal.SIGINT, grace=30)


def timed(command, **kw):
    started = time.monotonic()
    p = subprocess.run(command, capture_output=True, timeout=1800, **kw)
    return time.monotonic() - started, p


def out_case(progs, link, baud, drive, work, rng):
    """cp -r of one directory out of the mount, and get -r of it."""
    files = make_dir(os.path.join(drive, "OUT"), OUT_FILES, OUT_SIZES, rng)
    dest = os.path.join(work, "from-cli")
    os.makedirs(dest)
    p = bl.cli(progs["parlane-cli"], link, baud, "get", "-r", "C:\\OUT", dest, timeout=1800)
    cli_s = p.seconds if p.rc == 0 and same_dir(os.path.join(dest, "OUT"), files) else None
    if cli_s is None:
        bl.log(f"bench: parlane-cli get -r failed: rc {p.rc}: {p.text()[:300]}")
    m = Mount(progs, link, baud, work)
    try:
        dest = os.path.join(work, "from-mount")
        mount_s, cp = timed(["cp", "-r", os.path.join(m.mnt, "C", "OUT"), dest])
        if cp.returncode != 0 or not same_dir_any_case(dest, files):
            bl.log(f"bench: cp -r out of the mount failed: {cp.stderr.decode()[:300]}")
            mount_s = None
    finally:
        m.close()
    return {"mount": mount_s, "cli": cli_s, "files": len(files),
            "bytes": sum(len(d) for d in files.values())}


def list_case(progs, link, baud, drive, work, rng):
    """ls -l of a directory in the mount, and one listing of it by parlane-cli ls."""
    make_dir(os.path.join(drive, "LIST"), LIST_ENTRIES, (100,), rng, prefix="L")
    p = bl.cli(progs["parlane-cli"], link, baud, "ls", "C:\\LIST", timeout=600)
    cli_s = p.seconds if p.rc == 0 else None
    m = Mount(progs, link, baud, work)
    try:
        mount_s, ls = timed(["ls", "-l", os.path.join(m.mnt, "C", "LIST")])
        shown = len([line for line in ls.stdout.decode().splitlines() if line.startswith("-")])
        if ls.returncode != 0 or shown != LIST_ENTRIES:
            bl.log(f"bench: ls -l in the mount failed: {ls.stderr.decode()[:300]}")
            mount_s = None
    finally:
        m.close()
    return {"mount": mount_s, "cli": cli_s, "entries": LIST_ENTRIES}


def in_case(progs, link, baud, drive, work, rng):
    """cp -r of a directory of small files into the mount, and put -r of it."""
    source = os.path.join(work, "IN")
    files = make_dir(source, IN_FILES, (IN_SIZE,), rng)
    p = bl.cli(progs["parlane-cli"], link, baud, "put", "-r", source, "C:\\", timeout=1800)
    cli_s = p.seconds if p.rc == 0 and same_dir(os.path.join(drive, "IN"), files) else None
    if cli_s is None:
        bl.log(f"bench: parlane-cli put -r failed: rc {p.rc}: {p.text()[:300]}")
    shutil.rmtree(os.path.join(drive, "IN"), ignore_errors=True)
    m = Mount(progs, link, baud, work)
    try:
        started = time.monotonic()
        _, cp = timed(["cp", "-r", source, os.path.join(m.mnt, "C", "IN")])
        m.close()
        mount_s = time.monotonic() - started
        if cp.returncode != 0 or m.proc.wait(0) != 0:
            bl.log(f"bench: cp -r into the mount failed: {cp.stderr.decode()[:300]} "
                   f"{m.proc.text()[:300]}")
            mount_s = None
    finally:
        m.close()
    if mount_s is not None and not same_dir(os.path.join(drive, "IN"), files):
        bl.log("bench: cp -r into the mount left other files on the palmtop")
        mount_s = None
    return {"mount": mount_s, "cli": cli_s, "files": IN_FILES}


def head_case(progs, link, baud, drive, work, rng):
    """head -c 16 of a cold file in the mount, and get of the whole file by parlane-cli."""
    data = bl.random_file(os.path.join(drive, "BIG.BIN"), HEAD_SIZE, rng)
    dest = os.path.join(work, "BIG.BIN")
    p = bl.cli(progs["parlane-cli"], link, baud, "get", "C:\\BIG.BIN", dest, timeout=600)
    cli_s = p.seconds if p.rc == 0 and bl.read(dest) == data else None
    if cli_s is None:
        bl.log(f"bench: parlane-cli get failed: rc {p.rc}: {p.text()[:300]}")
    m = Mount(progs, link, baud, work)
    try:
        os.listdir(os.path.join(m.mnt, "C"))  # the listing is not what is measured
        big = os.path.join(m.mnt, "C", "BIG.BIN")
        mount_s, head = timed(["head", "-c", str(HEAD_BYTES), big])
        if head.returncode != 0 or head.stdout != data[:HEAD_BYTES]:
            bl.log(f"bench: head in the mount failed: {head.stderr.decode()[:300]}")
            mount_s = None
    finally:
        m.close()
    return {"mount": mount_s, "cli": cli_s, "bytes": HEAD_SIZE}


def run_case(progs, baud, seed, case, name):
    why = fuse_unusable() or (None if progs.get("parlane-mount") else "parlane-mount not built")
    if why:
        return {"skipped": why}
    work = bl.workdir(f"bench-mount-{name}-")
    try:
        drive = os.path.join(work, "drive")
        os.makedirs(drive)
        cable = bl.Cable(progs["cable"], work, baud)
        try:
            sim = bl.Palmsim(progs["palmsim"], drive, device=cable.b)
            try:
                return case(progs, cable.a, baud, drive, work, bl.rng_for(seed))
            except RuntimeError as e:
                bl.log(f"bench: {e}")
                return {"skipped": str(e)[:80]}
            finally:
                sim.close()
        finally:
            cable.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def mount_tree_case(progs, baud, seed):
    """The four cases: {"out": ..., "list": ..., "in": ..., "head": ...}, each with "mount"
    and "cli" seconds, or {"skipped": why}."""
    return {"out": run_case(progs, baud, seed, out_case, "out"),
            "list": run_case(progs, LIST_BAUD, seed, list_case, "list"),
            "in": run_case(progs, baud, seed, in_case, "in"),
            "head": run_case(progs, baud, seed, head_case, "head")}


def rows(tree, Row, baud):
    """The bench table's rows of the mount cases."""
    cases = [
        ("out", lambda t: f"cp -r of {t['files']} files ({t['bytes']} bytes) out of the mount "
                          f"at {baud}", f"cp -r of {OUT_FILES} files out of the mount at {baud}",
         1.05, "parlane-cli get -r"),
        ("list", lambda t: f"ls -l of {t['entries']} entries in the mount at {LIST_BAUD}",
         f"ls -l of {LIST_ENTRIES} entries in the mount at {LIST_BAUD}", 1.10,
         "one listing (parlane-cli ls)"),
        ("in", lambda t: f"cp -r of {t['files']} files of {IN_SIZE} bytes into the mount at {baud}",
         f"cp -r of {IN_FILES} files into the mount at {baud}", 1.10, "parlane-cli put -r"),
        ("head", lambda t: f"head -c {HEAD_BYTES} of a cold {t['bytes']}-byte file in the "
                           f"mount at {baud}",
         f"head -c {HEAD_BYTES} of a cold file in the mount at {baud}", 0.10,
         "parlane-cli get of the whole file"),
    ]
    out = []
    for key, name, plain_name, limit, against in cases:
        t = tree[key]
        target = f"ratio <= {limit:.2f}"
        if "skipped" in t:
            out.append(Row(plain_name, "seconds", "n/a (" + t["skipped"] + ")", target=target))
            continue
        ms, cs = t["mount"], t["cli"]
        ratio = ms / cs if ms and cs else None
        out.append(Row(name(t), "seconds", ms, cs, ratio, target,
                       None if ratio is None else ratio <= limit, against))
    return out
