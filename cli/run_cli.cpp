#include "run_cli.h"

#include <csignal>

#include "console.h"
#include "interrupt.h"
#include "stop_request.h"
#include "version.h"

namespace cli {
namespace {

const Command* FindCommand(const std::string& name) {
  for (const Command* c : {&PingCommand(), &LsCommand(), &GetCommand(), &PutCommand(), &RmCommand(),
                           &MkdirCommand(), &SyncCommand(), &PortsCommand()}) {
    if (c->name == name) return c;
  }
  return nullptr;
}

int UsageError(std::ostream& err, const std::string& problem) {
  err << problem << ".\n" << ShortUsage();
  return 2;
}

int Failure(std::ostream& err, const std::string& message) {
  err << message << ".\n";
  return 1;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& env) {
  // A file-size limit then fails the write with EFBIG, reported as an error, instead of
  // killing the process with a half-written file.
  IgnoreFileSizeSignal();

  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.error.empty()) return UsageError(err, parsed.error);
  const CliOptions& options = parsed.options;
  if (options.version) {
    out << cmdline::VersionText("parlane-cli");
    return 0;
  }
  if (options.help && options.command.empty()) {
    out << FullUsage();
    return 0;
  }
  const Command* command = FindCommand(options.command);
  if (!command) return UsageError(err, "Unknown command \"" + options.command + "\"");
  if (options.help) {
    out << "Usage: parlane-cli [OPTIONS] " << command->synopsis << "\n";
    return 0;
  }
  if (options.args.size() < command->min_args || options.args.size() > command->max_args)
    return UsageError(err, "Wrong number of arguments: " + command->synopsis);
  if (const unsigned stray = options.copy_options & ~command->copy_options) {
    const char* name = (stray & kRecursiveOption)   ? "--recursive"
                       : (stray & kNoClobberOption) ? "--no-clobber"
                       : (stray & kRetriesOption)   ? "--retries"
                       : (stray & kDryRunOption)    ? "--dry-run"
                       : (stray & kDeleteOption)    ? "--delete"
                       : (stray & kPreferOption)    ? "--prefer"
                                                    : "--force-delete";
    return UsageError(err,
                      std::string("The option ") + name + " does not apply to " + command->name);
  }
  for (const std::string& arg : options.args) {
    if (arg.empty()) return UsageError(err, "Empty argument: " + command->synopsis);
  }

  CommandContext context(options, out, err, env);
  // Ctrl-C, SIGTERM and SIGHUP end any command within a fraction of a second.
  InterruptGuard interrupt;
  try {
    const int status = command->execute(context);
    // A command that ended on a stop request has handled it: the goodbye may go out.
    filer::ClearStopRequest();
    context.Finish();
    return status;
  } catch (const CommandError& e) {
    filer::ClearStopRequest();
    context.Abandon(false);
    err << e.what() << ".\n";
    return e.exit_code();
  } catch (const filer::EStopped& e) {
    // Stopped in the middle of a transaction: no goodbye, the port is closed.
    context.Abandon(true);
    err << e.what() << ".\n";
    return InterruptGuard::ExitCode();
  } catch (const filer::ERequestRefused& e) {
    // Nothing was sent: the link is fine and hears the goodbye.
    context.Abandon(false);
    return Failure(err, filer::ShownMessage(e));
  } catch (const filer::ELinkError& e) {
    context.Abandon(true);
    return Failure(err, filer::ShownMessage(e));
  } catch (const std::exception& e) {
    context.Abandon(false);
    return Failure(err, filer::ShownMessage(e));
  }
}

}  // namespace cli
