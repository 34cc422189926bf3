#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "base/error.h"
#include "base/fs.h"
#include "cli/dataset_output.h"
#include "cli/dataset_ref.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/dataset_transfer.h"

namespace cuecard::cli {
namespace {

// Refuses to replace an existing file; a path that cannot be looked at is
// refused as well, with the reason.
base::Status checkDestination(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    return base::Error(path + " already exists; pass --force to overwrite");
  if (errno == ENOENT) return {};
  return base::SystemError("stat", path, errno).Wrap("checking " + path);
}

}  // namespace

// --json changes nothing here: the output is the cases themselves.
base::Status runDatasetCasesPull(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), true);
  if (!ref.ok()) return ref.error();
  const std::string to = cmd.String("to");
  const bool to_stdout = to.empty() || to == "-";
  if (!to_stdout && !cmd.Bool("force")) CUECARD_TRY(checkDestination(to));

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto version =
      userapi::GetDatasetVersionForDownload(access->Client, ref->Workspace, ref->Name, ref->Version);
  if (!version.ok()) return mapBearer(version.error());
  auto cases = downloadVersionCases(access->Client, *version);
  if (!cases.ok()) return cases.error();

  if (to_stdout) {
    cmd.Out() << *cases;
    return {};
  }
  auto written = base::WriteFileAtomic(to, *cases, 0644);
  if (!written.ok()) return written.error().Wrap("writing " + to);
  cmd.Err() << fmt::format("Wrote {} case(s) to {}\n", version->CaseCount, to);
  return {};
}

}  // namespace cuecard::cli
