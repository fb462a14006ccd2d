"""Shared pieces of the bench scripts: building the project, finding its programs, and
starting and stopping the cable, the far end (palmsim), parlane-cli, sz and rz, with the
CPU time each used. Standard library only."""

import contextlib
import os
import random
import selectors
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PROGRAMS = ("cable", "palmsim", "parlane-cli", "parlane-mount", "parlane")

# The core that the programs a thread starts run on (None: wherever the scheduler puts
# them). Set by on_core for one case at a time.
_placement = threading.local()


@contextlib.contextmanager
def on_core(core):
    """Every program this thread starts inside the block runs on the one core given (None
    leaves them to the scheduler). The programs of one paced case (the cable, the far end,
    the client or the peer) then hand each other the line's bytes as switches on one core:
    on a virtual machine a hand-over to a program on another core wakes an idle virtual CPU
    first, which adds a wake-up to every frame that no serial line has."""
    before = getattr(_placement, "core", None)
    _placement.core = core
    try:
        yield
    finally:
        _placement.core = before


# Where the kernel runs its unbound work, pseudo-terminal input among it: a byte written
# to one end of a pseudo-terminal reaches the other end's reader through a kernel worker
# taken from this set of cores.
KERNEL_WORK_MASK = "/sys/devices/virtual/workqueue/cpumask"


def cpu_mask(cores):
    """The kernel's text for a set of cores: hexadecimal, in groups of 32 cores from the
    highest, separated by commas (as the cpumask files read)."""
    bits = sum(1 << c for c in cores)
    groups = []
    while True:
        groups.append(bits & 0xFFFFFFFF)
        bits >>= 32
        if not bits:
            break
    return ",".join(f"{g:08x}" for g in reversed(groups))


class KernelWork:
    """Keeps the kernel's unbound work on one core while a case runs, and puts the
    machine's own setting back afterwards. On a virtual machine each hand-over of a byte
    through a pseudo-terminal otherwise wakes a kernel worker on some other virtual CPU and
    then the reader on its own: two cross-CPU wake-ups a hop, four hops an exchange, which
    no serial line has. The setting is the whole machine's, so the cases run one at a
    time. Needs root; check() says why it cannot be used."""

    def __init__(self, path=KERNEL_WORK_MASK):
        self.path = path
        self.saved = None
        self.lock = threading.Lock()
        self.closed = False

    def check(self):
        """None when the setting can be changed here, else what stops it."""
        try:
            with open(self.path) as f:
                self.saved = f.read().strip()
        except OSError as e:
            return f"cannot read {self.path}: {e.strerror}"
        if not os.access(self.path, os.W_OK):
            return f"cannot change {self.path} (root only)"
        return None

    def _write(self, text):
        with open(self.path, "w") as f:
            f.write(text + "\n")

    @contextlib.contextmanager
    def on(self, core):
        with self.lock:
            if self.closed:
                raise RuntimeError("the bench is stopping")
            self._write(cpu_mask([core]))
        try:
            yield
        finally:
            with self.lock:
                self._write(self.saved)

    def restore(self):
        """Puts the machine's setting back for good; a case that starts after this fails."""
        with self.lock:
            self.closed = True
            if self.saved is not None:
                self._write(self.saved)


def cores_for(cases):
    """One core for each of cases cases run side by side, taken from those this harness may
    use, leaving out the first (where a machine's interrupts mostly land) when there are
    others; cores are shared round-robin when there are fewer than cases."""
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) > 1:
        allowed = allowed[1:]
    return [allowed[i % len(allowed)] for i in range(cases)]


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def build(build_dir, gui=True):
    """Installs what is missing, configures and builds. A part that fails to build (another
    engineer's code mid-change) does not stop the bench: what was built is used."""
    subprocess.run([os.path.join(ROOT, "scripts", "setup.sh")], check=True)
    args = ["cmake", "-S", ROOT, "-B", build_dir, "-DPARLANE_GUI=" + ("ON" if gui else "OFF")]
    if subprocess.run(args, stdout=subprocess.DEVNULL).returncode != 0 and gui:
        log("bench: configuring with the GUI failed; building without it")
        args[-1] = "-DPARLANE_GUI=OFF"
        subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
    jobs = str(os.cpu_count() or 2)
    if subprocess.run(["cmake", "--build", build_dir, "-j", jobs],
                      stdout=subprocess.DEVNULL).returncode != 0:
        log("bench: the full build failed; building the bench's programs one by one")
        for target in ("cable_program", "palmsim", "parlane-cli", "parlane-mount", "parlane"):
            subprocess.run(["cmake", "--build", build_dir, "-j", jobs, "--target", target],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def find_programs(build_dir):
    """Maps each program name to its path in the build directory (None when not built)."""
    found = {name: None for name in PROGRAMS}
    for top, dirs, files in os.walk(build_dir):
        dirs[:] = [d for d in dirs if d not in ("CMakeFiles", "Testing", "_deps")]
        for name in PROGRAMS:
            path = os.path.join(top, name)
            if found[name] is None and name in files and os.access(path, os.X_OK) \
                    and os.path.isfile(path):
                found[name] = path
    return found


def random_file(path, size, rng):
    data = rng.randbytes(size)
    with open(path, "wb") as f:
        f.write(data)
    return data


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Process:
    """A child process started by the bench, waited for with its resource use, so the CPU
    seconds of each side are known. Its output is drained by threads (a chatty child never
    blocks on a full pipe) and lines can be awaited (e.g. a ready line)."""

    def __init__(self, args, cwd=None, stdin=None, stdout=subprocess.PIPE,
                 stderr=subprocess.PIPE, env=None, peak=False):
        """peak: the program's own peak resident memory is wanted. A child of this harness
        counts the harness's memory in its peak (the copy it is forked from stays in the
        count after its exec), so the program then runs under /usr/bin/time, which forks
        it from a small process and writes its peak to a file; signals go to the program."""
        self.args = args
        self._peak_file = None
        if peak:
            fd, self._peak_file = tempfile.mkstemp(prefix="bench-peak-")
            os.close(fd)
            args = ["/usr/bin/time", "-q", "-f", "%M", "-o", self._peak_file, *args]
        core = getattr(_placement, "core", None)
        # Set in the child before its exec, so that every thread it starts stays there.
        place = None if core is None else (lambda: os.sched_setaffinity(0, {core}))
        self.started = time.monotonic()
        self.popen = subprocess.Popen(args, cwd=cwd, stdin=stdin, stdout=stdout,
                                      stderr=stderr, env=env, start_new_session=True,
                                      preexec_fn=place)
        self.pid = self.popen.pid
        self._target = None if peak else self.pid
        self.rc = None
        self.user = self.sys = 0.0
        self.maxrss_kb = 0
        self.ended = None
        self._chunks = {"stdout": [], "stderr": []}
        self._cond = threading.Condition()
        self._readers = []
        for name in ("stdout", "stderr"):
            stream = getattr(self.popen, name)
            if stream is not None:
                t = threading.Thread(target=self._drain, args=(name, stream), daemon=True)
                t.start()
                self._readers.append(t)

    def _drain(self, name, stream):
        while True:
            chunk = os.read(stream.fileno(), 65536)
            with self._cond:
                if not chunk:
                    self._cond.notify_all()
                    break
                self._chunks[name].append(chunk)
                self._cond.notify_all()
        stream.close()

    @property
    def out(self):
        with self._cond:
            return b"".join(self._chunks["stdout"])

    @property
    def err(self):
        with self._cond:
            return b"".join(self._chunks["stderr"])

    def wait_line(self, prefix, timeout, stream="stdout"):
        """Waits for a line of the stream starting with prefix; returns it or None."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                text = b"".join(self._chunks[stream]).decode(errors="replace")
                for line in text.splitlines(keepends=True):
                    if line.startswith(prefix) and line.endswith("\n"):
                        return line.rstrip("\n")
                left = deadline - time.monotonic()
                # No waitpid here: the exit is reaped by wait(), with its resource use.
                if left <= 0 or not any(t.is_alive() for t in self._readers):
                    return None
                self._cond.wait(min(left, 0.1))

    def _collect(self):
        for t in self._readers:
            t.join(2.0)

    def _reaped(self, status, usage):
        self.ended = time.monotonic()
        self.rc = os.waitstatus_to_exitcode(status)
        self.popen.returncode = self.rc
        self.user, self.sys = usage.ru_utime, usage.ru_stime
        self.maxrss_kb = usage.ru_maxrss
        if self._peak_file:
            try:
                with open(self._peak_file) as f:
                    self.maxrss_kb = int(f.read().split()[-1])
            except (OSError, ValueError, IndexError):
                self.maxrss_kb = 0  # unknown rather than the harness's figure
            os.unlink(self._peak_file)

    def wait(self, timeout=None):
        """Waits for the exit; returns the exit code, or None if timeout passed first."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.rc is None:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self._reaped(status, usage)
                break
            if deadline is not None and time.monotonic() >= deadline:
                return None
            time.sleep(0.005)
        self._collect()
        return self.rc

    def target(self):
        """The program's pid: the process itself, or the one /usr/bin/time started."""
        deadline = time.monotonic() + 5
        while self._target is None and self.rc is None and time.monotonic() < deadline:
            try:
                with open(f"/proc/{self.pid}/task/{self.pid}/children") as f:
                    kids = f.read().split()
            except OSError:
                kids = []
            if kids:
                self._target = int(kids[0])
            else:
                time.sleep(0.005)
        return self._target

    def send(self, sig):
        if self.rc is None:
            try:
                os.kill(self.target() or self.pid, sig)
            except ProcessLookupError:
                pass

    def stop(self, sig=signal.SIGTERM, grace=5.0):
        """Ends the process (by its own pid) and reaps it; kills it if it does not go."""
        self.send(sig)
        if self.wait(grace) is None:
            self.send(signal.SIGKILL)
            self.wait()
        return self.rc

    @property
    def seconds(self):
        return (self.ended or time.monotonic()) - self.started

    @property
    def cpu(self):
        return self.user + self.sys

    def text(self):
        return (self.out + self.err).decode(errors="replace")


class Cable:
    """The cable program between two links in a work directory."""

    def __init__(self, program, workdir, baud, name="cable", extra=()):
        self.a = os.path.join(workdir, name + "-a")
        self.b = os.path.join(workdir, name + "-b")
        self.baud = baud
        self.proc = Process([program, "--a", self.a, "--b", self.b, "--baud", str(baud),
                             *map(str, extra)])
        if self.proc.wait_line("cable: ready", 10) is None:
            self.proc.stop()
            raise RuntimeError("cable did not start: " + self.proc.text())

    def pull(self):
        self.proc.send(signal.SIGUSR1)

    def plug(self):
        self.proc.send(signal.SIGUSR2)

    def close(self):
        """Stops the cable; returns its counters line."""
        self.proc.stop(signal.SIGTERM)
        for line in self.proc.err.decode(errors="replace").splitlines():
            if line.startswith("cable: a->b"):
                return line[len("cable: "):]
        return ""


class Palmsim:
    """The far end serving DRIVE_DIR as drive C, on a pty of its own (link) or on an
    existing device (e.g. one end of the cable)."""

    def __init__(self, program, drive_dir, link=None, device=None, extra=()):
        if link:
            where = ["--pty", link]
        else:
            where = ["--device", device]
        self.proc = Process([program, *where, "--drive", "C=" + drive_dir, *map(str, extra)],
                            stdout=subprocess.PIPE)
        if self.proc.wait_line("palmsim:", 10) is None:
            self.proc.stop()
            raise RuntimeError("palmsim did not start: " + self.proc.text())

    def close(self):
        self.proc.stop(signal.SIGTERM)
        return self.proc


def cli(program, device, baud, *command, timeout=None, cwd=None):
    """Runs parlane-cli to its end (killed after timeout seconds); returns the Process,
    with .hung set when it had to be killed."""
    p = Process([program, "--device", device, "--baud", str(baud), *command], cwd=cwd,
                stdin=subprocess.DEVNULL)
    p.hung = p.wait(timeout) is None
    if p.hung:
        p.stop(signal.SIGKILL)
    return p


def zmodem(send_link, receive_link, path, receive_dir, timeout=None, baud=0):
    """Sends path (one path, or a list of them for one batch) with sz on send_link to rz on
    receive_link (each with the link as its stdin and stdout). Returns (sz, rz) Processes;
    sz.hung when sz had to be killed."""
    paths = path if isinstance(path, list) else [path]
    os.makedirs(receive_dir, exist_ok=True)
    rfd = os.open(receive_link, os.O_RDWR | os.O_NOCTTY)
    sfd = os.open(send_link, os.O_RDWR | os.O_NOCTTY)
    # Each session starts on a quiet line: what an earlier session left unread goes. Both
    # ends are set to the cable's speed, as a serial port would be (sz and rz read it).
    for fd in (rfd, sfd):
        termios.tcflush(fd, termios.TCIOFLUSH)
        speed = getattr(termios, f"B{baud}", None) if baud else None
        if speed is not None:
            attrs = termios.tcgetattr(fd)
            attrs[4] = attrs[5] = speed
            termios.tcsetattr(fd, termios.TCSANOW, attrs)
    try:
        rz = Process(["rz", "-b", "-y", "-q"], cwd=receive_dir, stdin=rfd, stdout=rfd,
                     stderr=subprocess.PIPE)
        sz = Process(["sz", "-b", "-q", *paths], stdin=sfd, stdout=sfd, stderr=subprocess.PIPE)
    finally:
        os.close(rfd)
        os.close(sfd)
    # The file is whole at the receiver once sz has its closing handshake, so sz's end is
    # the transfer's end. rz then waits on the line for a further session (about 30 s
    # here) before it gives up; it is stopped after a short grace instead.
    sz.hung = sz.wait(timeout) is None
    if sz.hung:
        sz.stop(signal.SIGKILL)
    rz.hung = rz.wait(3.0 if not sz.hung else 0.1) is None
    if rz.hung:
        rz.stop(signal.SIGTERM)
    return sz, rz


def kermit(send_link, receive_link, path, receive_dir, timeout=None, baud=0):
    """Sends path (or a list of paths, one session) with C-Kermit on send_link to C-Kermit
    receiving on receive_link, each opening its line itself. Returns (sender, receiver)
    Processes; sender.hung when it had to be killed."""
    paths = path if isinstance(path, list) else [path]
    os.makedirs(receive_dir, exist_ok=True)
    # A pseudo-terminal has no carrier and no flow control; the speed is the cable's.
    setup = ["-C", "set carrier-watch off, set flow none"]
    speed = ["-b", str(baud or 115200)]
    receiver = Process(["kermit", "-l", receive_link, *speed, *setup, "-i", "-q", "-r"],
                       cwd=receive_dir, stdin=subprocess.DEVNULL)
    time.sleep(0.3)  # the receiver is waiting before the sender's first packet
    sender = Process(["kermit", "-l", send_link, *speed, *setup, "-i", "-q", "-s", *paths],
                     stdin=subprocess.DEVNULL)
    sender.hung = sender.wait(timeout) is None
    if sender.hung:
        sender.stop(signal.SIGKILL)
    receiver.hung = receiver.wait(5.0 if not sender.hung else 0.1) is None
    if receiver.hung:
        receiver.stop(signal.SIGTERM)
    return sender, receiver


def remote_path(name):
    return "C:\\" + name.replace("/", "\\")


def workdir(prefix):
    return tempfile.mkdtemp(prefix=prefix, dir=os.environ.get("TMPDIR", "/tmp"))


def rng_for(seed):
    return random.Random(seed)
