"""The least time a directory listing can take on a paced line: every byte of every
request and reply frame of the listing, at the line's byte rate. The frames are laid out
byte for byte as the link sends them, so stuffing (a 0x10 in the count, a size or an entry
record goes over the line twice) is counted where it happens."""

import os
import time

DLE = 0x10
FN_CONNECT, FN_HANGUP, FN_FIND_FIRST, FN_FIND_NEXT = 64, 65, 18, 9


def stuffed_len(values):
    return sum(2 if v == DLE else 1 for v in values)


def frame_len(fn, count, status, payload):
    """Bytes on the line of one frame: preamble 5, stuffed header and payload, raw DLE,
    stuffed ETX, two raw CRC bytes."""
    return 5 + stuffed_len([1, fn, count & 0xFF, status, 2, *payload]) + 1 + 1 + 2


def word(n):
    return [n & 0xFF, (n >> 8) & 0xFF]


def dos_datetime(mtime):
    t = time.localtime(max(mtime, 315532800))  # nothing before 1 January 1980
    dos_time = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2)
    dos_date = ((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday
    return dos_time | (dos_date << 16)


def entry_record(name, attr, mtime, size):
    raw = name.encode()[:14]
    dt = dos_datetime(mtime)
    return ([attr] + [(dt >> s) & 0xFF for s in (0, 8, 16, 24)] +
            [(size >> s) & 0xFF for s in (0, 8, 16, 24)] + list(raw) + [0] * (14 - len(raw)))


def listing_bytes(remote_dir, host_dir, success_status=0):
    """Line bytes of `parlane-cli ls remote_dir` (connect, find-first, find-next until the
    end flag, hang-up) for the entries of host_dir as the far end reports them ('.' and
    '..' first below a root, then the directory's 8.3 entries). Returns (requests, replies)."""
    entries = []
    if remote_dir.rstrip("\\").count("\\") >= 1:
        st = os.stat(host_dir)
        entries += [(".", 0x10, st.st_mtime, 0), ("..", 0x10, st.st_mtime, 0)]
    for name in sorted(os.listdir(host_dir)):
        st = os.stat(os.path.join(host_dir, name))
        attr = 0x10 if os.path.isdir(os.path.join(host_dir, name)) else 0x20
        entries.append((name.upper(), attr, st.st_mtime, 0 if attr == 0x10 else st.st_size))

    mask = list((remote_dir.rstrip("\\") + "\\*.*").encode())
    s = success_status
    requests = replies = 0
    count = 0
    # Connect and hang-up always carry count 0; the search counts up from 1.
    requests += frame_len(FN_CONNECT, 0, 1, [])
    replies += frame_len(FN_CONNECT, 0, s, [0, 0])
    count = 1
    requests += frame_len(FN_FIND_FIRST, count, 1, word(len(mask)) + mask + [0, 0])
    replies += frame_len(FN_FIND_FIRST, count, s, [0] * 6)
    count += 1
    for e in entries:
        rec = entry_record(*e)
        requests += frame_len(FN_FIND_NEXT, count, 1, [])
        replies += frame_len(FN_FIND_NEXT, count, s, [0] * 4 + word(len(rec)) + rec + [1, 0, 0, 0])
        count += 1
    # The reply that ends the search carries no record.
    requests += frame_len(FN_FIND_NEXT, count, 1, [])
    replies += frame_len(FN_FIND_NEXT, count, s, [0] * 4 + word(0) + [0, 0, 0, 0])
    requests += frame_len(FN_HANGUP, 0, 1, [])
    replies += frame_len(FN_HANGUP, 0, s, [0, 0])
    return requests, replies


def block_exchange_bytes(data_len, count=1, status=0, stuffed_data=None):
    """Line bytes of one read-block exchange carrying data_len bytes (for the ceiling)."""
    req = frame_len(12, count, 1, [0, 0] + word(2048))
    rep = frame_len(12, count, status, [0] * 4 + word(data_len)) + (
        stuffed_data if stuffed_data is not None else data_len)
    return req + rep


def name_payload(path):
    raw = list(path.encode())
    return word(len(raw)) + raw + [0, 0]


def make_directory_bytes(remote_path):
    """Line bytes of making one directory: the request with its name and the reply."""
    return frame_len(10, 1, 1, name_payload(remote_path)) + frame_len(10, 1, 0, [0] * 6)


def file_copy_bytes(direction, remote_path, data):
    """Line bytes of copying one file (bytes data) by the protocol: the opening requests,
    every block and the closing request, each with its reply. A get reads until a block
    shorter than 2048 bytes, so a file of whole blocks (or none) ends with an empty one; a
    put knows its size and sends no empty block."""
    name = name_payload(remote_path)
    chunks = [data[i:i + 2048] for i in range(0, len(data), 2048)]
    if direction == "get" and (not chunks or len(chunks[-1]) == 2048):
        chunks.append(b"")
    total = 0
    if direction == "get":
        total += frame_len(11, 1, 1, name) + frame_len(11, 1, 0, [0] * 4 + word(0))
        total += frame_len(22, 1, 1, []) + frame_len(22, 1, 0, [0] * 6)
        for c in chunks:
            total += frame_len(12, 1, 1, [0, 0] + word(2048))
            total += frame_len(12, 1, 0, [0] * 4 + word(len(c))) + stuffed_len(c)
    else:
        total += frame_len(3, 1, 1, name) + frame_len(3, 1, 0, [0] * 4 + word(0))
        for c in chunks:
            total += frame_len(21, 1, 1, [0, 0] + word(len(c))) + stuffed_len(c)
            total += frame_len(21, 1, 0, [0] * 4 + word(0))
    total += frame_len(1, 1, 1, [0]) + frame_len(1, 1, 0, [0] * 6)
    return total


def lookup_bytes(remote_path, host_path):
    """Line bytes of one search for remote_path (a file the far end has at host_path):
    find-first with the name as its mask, the find-next that carries its entry record and
    the one that ends the search, each with its reply (on a connection already made)."""
    st = os.stat(host_path)
    rec = entry_record(os.path.basename(host_path).upper(), 0x20, st.st_mtime, st.st_size)
    mask = list(remote_path.encode())
    total = frame_len(FN_FIND_FIRST, 1, 1, word(len(mask)) + mask + [0, 0])
    total += frame_len(FN_FIND_FIRST, 1, 0, [0] * 6)
    total += frame_len(FN_FIND_NEXT, 2, 1, [])
    total += frame_len(FN_FIND_NEXT, 2, 0, [0] * 4 + word(len(rec)) + rec + [1, 0, 0, 0])
    total += frame_len(FN_FIND_NEXT, 3, 1, [])
    total += frame_len(FN_FIND_NEXT, 3, 0, [0] * 4 + word(0) + [0, 0, 0, 0])
    return total


def tree_listing_bytes(remote_dir, host_dir):
    """Line bytes of listing remote_dir and every directory below it, one search each, on
    one connection (one connect and one hang-up in all)."""
    requests, replies = 0, 0
    once = frame_len(FN_CONNECT, 0, 1, []) + frame_len(FN_HANGUP, 0, 1, [])
    once_replies = frame_len(FN_CONNECT, 0, 0, [0, 0]) + frame_len(FN_HANGUP, 0, 0, [0, 0])
    dirs = 0
    for here, subdirs, _ in os.walk(host_dir):
        subdirs.sort()
        rel = os.path.relpath(here, host_dir)
        path = remote_dir.rstrip("\\") + "\\" + ("" if rel == "." else rel.upper().replace("/", "\\") + "\\")
        q, r = listing_bytes(path, here)
        requests, replies, dirs = requests + q, replies + r, dirs + 1
    return requests - (dirs - 1) * once, replies - (dirs - 1) * once_replies
