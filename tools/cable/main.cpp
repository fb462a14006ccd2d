// The cable program: two pseudo-terminals joined as a paced null-modem cable with faults.
// Prints "cable: ready" once both links exist; SIGUSR1 pulls the cable, SIGUSR2 plugs it
// back; SIGINT or SIGTERM removes the links and prints the fault counters on stderr.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "cable.h"

namespace {

// Goes to stdout with status 0 when help is asked for, and to stderr with status 2 after a bad
// command line.
const char kUsage[] =
    "usage: cable --a LINK_A --b LINK_B [--baud N] [--delay-ms D] [--seed S]\n"
    "             [--flip-one-in N] [--lose-one-in N] [--garbage-one-in N --garbage-len L]\n"
    "             [--pause-after BYTES --pause-ms MS] [--pull-after BYTES [--pull-ms MS]]\n"
    "  --baud 0 (the default) forwards without pacing; rates are one byte in N.\n"
    "  SIGUSR1 pulls the cable, SIGUSR2 plugs it back.\n";

// Never returns, so callers need no error path of their own after it. Its status 2 sets a bad
// command line apart from a cable that could not start, which ends with 1.
[[noreturn]] void Usage(const char* problem) {
  std::fprintf(stderr, "cable: %s\n%s", problem, kUsage);
  std::exit(2);
}

// Accepts decimal text only when strtoull consumes all of it, so "12x" and an empty value are
// refused. The leading '-' needs its own test: strtoull takes "-1" and wraps it to
// 18446744073709551615 without setting errno.
uint64_t Number(const char* option, const char* text) {
  char* end = nullptr;
  // strtoull leaves errno alone on success, so an old value would look like an overflow.
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') {
    Usage((std::string("bad number for ") + option + ": " + text).c_str());
  }
  return v;
}

// Checks the range before narrowing: 4294967296 would otherwise become 0, which as a baud rate
// means no pacing.
uint32_t Small(const char* option, const char* text) {
  const uint64_t v = Number(option, text);
  if (v > UINT32_MAX) Usage((std::string("number too large for ") + option).c_str());
  return static_cast<uint32_t>(v);
}

cable::Options Parse(int argc, char** argv) {
  cable::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    // Past the help options each argument takes the next one as its value, even one starting with
    // "--". When an option is repeated, the last value wins.
    if (i + 1 >= argc) Usage(("missing value for " + arg).c_str());
    const char* v = argv[++i];
    cable::Faults& f = o.faults;
    if (arg == "--a")
      o.link_a = v;
    else if (arg == "--b")
      o.link_b = v;
    else if (arg == "--baud")
      o.baud = Small("--baud", v);
    else if (arg == "--delay-ms")
      o.delay_ms = Small("--delay-ms", v);
    else if (arg == "--seed")
      f.seed = Number("--seed", v);
    else if (arg == "--flip-one-in")
      f.flip_one_in = Small("--flip-one-in", v);
    else if (arg == "--lose-one-in")
      f.lose_one_in = Small("--lose-one-in", v);
    else if (arg == "--garbage-one-in")
      f.garbage_one_in = Small("--garbage-one-in", v);
    else if (arg == "--garbage-len")
      f.garbage_len = Small("--garbage-len", v);
    else if (arg == "--pause-after")
      f.pause_after = Number("--pause-after", v);
    else if (arg == "--pause-ms")
      f.pause_ms = Small("--pause-ms", v);
    else if (arg == "--pull-after")
      f.pull_after = Number("--pull-after", v);
    else if (arg == "--pull-ms")
      f.pull_ms = Small("--pull-ms", v);
    else
      Usage(("unknown option " + arg).c_str());
  }
  if (o.link_a.empty() || o.link_b.empty()) Usage("--a and --b are required");
  // An existing link is replaced at start, so with equal paths end B would take over end A's link.
  if (o.link_a == o.link_b) Usage("--a and --b must differ");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const cable::Options options = Parse(argc, argv);

  // The signals are taken by sigwait below; blocked before the forwarding thread starts,
  // so that it never receives them.
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // With SIGPIPE ignored, printing to a closed pipe fails instead of killing the process before
  // the links are removed.
  signal(SIGPIPE, SIG_IGN);

  cable::Cable line(options);
  try {
    line.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("cable: %s -> %s\ncable: %s -> %s\ncable: ready\n", options.link_a.c_str(),
              line.DeviceA().c_str(), options.link_b.c_str(), line.DeviceB().c_str());
  // Stdout is fully buffered on a pipe, so a waiting parent would not see the ready line without
  // this.
  std::fflush(stdout);

  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (sig == SIGUSR1) {
      // Waits, for at most ten seconds, until the forwarding thread has carried out the pull, so
      // the message normally follows the change.
      line.Pull();
      std::fprintf(stderr, "cable: pulled\n");
    } else if (sig == SIGUSR2) {
      line.Plug();
      std::fprintf(stderr, "cable: plugged\n");
    } else {
      break;
    }
  }
  // Joins the forwarding thread first, so the counters read next include its last turn.
  line.Stop();
  std::fprintf(stderr, "cable: %s\n", cable::Describe(line.GetCounters()).c_str());
  return 0;
}
