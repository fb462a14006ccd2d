#!/usr/bin/env python3
"""A cable pulled in the middle of a get, a put and a listing: parlane-cli ends with
"Timeout occurred! [GetPacket]." three per-byte time-outs (4.5 s) after the line went
dead, leaves no partial local file and the earlier file untouched, and once the cable is
plugged back the next connect works. get and put run with --retries 0: another try would
connect again and copy the file anew, which a pulled cable only makes slower to fail.

usage: pulled_cable.py --cable PROG --palmsim PROG --cli PROG
"""

import argparse
import os
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "bench"))
import benchlib as bl  # noqa: E402

BAUD = 115200
MESSAGE = "Timeout occurred! [GetPacket]."
GIVE_UP = 3 * 1.5     # three attempts, each ended by a 1500 ms time-out
# Allowed before and after GIVE_UP, measured from the pull: the time-outs are wall-clock
# deadlines, so only a machine's load makes the end later, and a loaded one can add seconds.
EARLY, LATE = 0.3, 4.5

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def requests_seen(sim, function):
    text = sim.proc.err.decode(errors="replace")
    return text.count(f"palmsim: request {function} ")


def pulled_during(progs, work, case):
    """Runs one command, pulls the cable once the far end has answered a few of its
    requests, and checks the ending; then plugs back and connects again."""
    drive = os.path.join(work, "drive")
    local = os.path.join(work, "local")
    os.makedirs(os.path.join(drive, "IN"))
    os.makedirs(os.path.join(drive, "LIST"))
    os.makedirs(local)
    rng = bl.rng_for(7)
    data = bl.random_file(os.path.join(drive, "BIG.BIN"), 64 * 1024, rng)
    for i in range(500):
        open(os.path.join(drive, "LIST", f"F{i:04d}.TXT"), "wb").close()
    earlier = bl.random_file(os.path.join(local, "BIG.BIN"), 1000, rng)
    source = os.path.join(work, "SEND.BIN")
    sent = bl.random_file(source, 64 * 1024, rng)

    command, function = {
        "get": (["get", "--retries", "0", "C:\\BIG.BIN", os.path.join(local, "BIG.BIN")], 12),
        "put": (["put", "--retries", "0", source, "C:\\IN\\"], 21),
        "ls": (["ls", "C:\\LIST\\"], 9),
    }[case]
    cable = bl.Cable(progs["cable"], work, BAUD)
    sim = bl.Palmsim(progs["palmsim"], drive, device=cable.b, extra=["--verbose"])
    try:
        p = bl.Process([progs["cli"], "--device", cable.a, "--baud", str(BAUD), *command],
                       cwd=local)
        deadline = time.monotonic() + 20
        while requests_seen(sim, function) < 5 and time.monotonic() < deadline \
                and p.wait(0.01) is None:
            pass
        check(p.rc is None and requests_seen(sim, function) >= 5,
              f"{case}: under way when the cable is pulled")
        cable.pull()
        pulled = time.monotonic()
        if p.wait(GIVE_UP + LATE + 10) is None:
            p.stop(signal.SIGKILL)
        took = (p.ended or time.monotonic()) - pulled
        err = p.err.decode(errors="replace")
        check(p.rc == 1, f"{case}: exit status 1 (got {p.rc})")
        check(MESSAGE in err, f"{case}: says {MESSAGE!r} (said {err.strip()[-200:]!r})")
        check(GIVE_UP - EARLY <= took <= GIVE_UP + LATE,
              f"{case}: ends {took:.2f} s after the pull (three time-outs: {GIVE_UP} s)")
        left = sorted(os.listdir(local))
        check(left == ["BIG.BIN"], f"{case}: no partial local file (local dir holds {left})")
        check(bl.read(os.path.join(local, "BIG.BIN")) == earlier,
              f"{case}: the earlier local file is untouched")
        if case == "put":
            check(bl.read(source) == sent, "put: the source file is untouched")

        cable.plug()
        again = bl.cli(progs["cli"], cable.a, BAUD, *command, timeout=60, cwd=local)
        check(again.rc == 0, f"{case}: after plugging back the same command works "
              f"(rc {again.rc}: {again.err.decode(errors='replace').strip()[-200:]})")
        if case == "get":
            check(bl.read(os.path.join(local, "BIG.BIN")) == data,
                  "get: the file arrives whole after plugging back")
        if case == "put":
            check(bl.read(os.path.join(drive, "IN", "SEND.BIN")) == sent,
                  "put: the file arrives whole after plugging back")
    finally:
        sim.close()
        cable.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cable", required=True)
    ap.add_argument("--palmsim", required=True)
    ap.add_argument("--cli", required=True)
    ap.add_argument("cases", nargs="*", default=["get", "put", "ls"])
    args = ap.parse_args()
    progs = {k: os.path.abspath(v) for k, v in
             (("cable", args.cable), ("palmsim", args.palmsim), ("cli", args.cli))}
    for case in args.cases:
        work = bl.workdir(f"pulled-{case}-")
        try:
            pulled_during(progs, work, case)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
