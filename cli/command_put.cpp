// put LOCAL DIR: sends a local file into the remote directory DIR. The copy is a plan of
// that one file, run as every copy is: the source is refused before anything is sent when
// it cannot be read or is no regular file, its DOS name is chosen against the entries it
// could collide with (not a listing of DIR), the palmtop's entry of it is checked
// afterwards (its replies do not say whether it could create or fill the file: a missing
// directory, a full card), and a file cut short there is removed.
#include "command.h"
#include "plan_run.h"
#include "remote_names.h"
#include "transfer_plan.h"

namespace cli {
namespace {

int ExecuteBatch(CommandContext& context) {
  const auto& args = context.args();
  const filer::PlanOptions options = BatchPlanOptions(context);
  filer::TFiler& filer = context.Link();
  const filer::TransferPlan plan = filer::PlanPut(
      filer, std::vector<std::string>(args.begin(), args.end() - 1), args.back(), options);
  return RunPlan(context, plan, PlanShape::kBatch);
}

int Execute(CommandContext& context) {
  if (context.args().size() > 2 || context.options().recursive) return ExecuteBatch(context);
  const std::string& local = context.args()[0];
  const auto slash = local.find_last_of('/');
  const std::string base = slash == std::string::npos ? local : local.substr(slash + 1);
  // A backslash would make a path of its own on the palmtop.
  if (base.find('\\') != std::string::npos)
    throw CommandError("Refusing to send \"" + Printable(local) + "\": its name holds a backslash");
  const filer::TransferPlan plan =
      filer::PlanPutFile([&]() -> filer::TFiler& { return context.Link(); }, local,
                         context.args()[1], BatchPlanOptions(context));
  return RunPlan(context, plan, PlanShape::kSingle);
}

}  // namespace

const Command& PutCommand() {
  static const Command command{"put",   "put [-r] [-n] [--retries N] LOCAL... DIR",
                               2,       SIZE_MAX,
                               Execute, kRecursiveOption | kNoClobberOption | kRetriesOption};
  return command;
}

}  // namespace cli
