/*
 * Publishes a dataset's draft under the version given as the second argument. The first argument
 * needs no version of its own, and any version it has is not sent.
 */
#include <fmt/format.h>

#include <ostream>

#include "cli/dataset_ref.h"
#include "cli/output.h"
#include "cli/publish.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_dataset.h"
#include "userapi/datasets.h"

namespace cuecard::cli {

base::Status runDatasetVersionPublish(CommandContext& cmd) {
  auto ref = parseDatasetRef(cmd.Args().at(0), false);
  if (!ref.ok()) return ref.error();
  // parsePublishVersion checks the version locally before the client is loaded, so an invalid
  // version fails without a request.
  auto version = parsePublishVersion(cmd.Args().at(1));
  if (!version.ok()) return version.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto published = userapi::PublishDatasetVersion(access->Client, ref->Workspace, ref->Name, *version);
  // Publish failures go through mapPublishError with the workspace, not through mapBearer.
  if (!published.ok()) return mapPublishError(published.error(), ref->Workspace);
  if (cmd.Bool("json")) return printJSON(cmd, published->ToJSON());
  cmd.Out() << fmt::format("Published @{}/{}@{}\n", ref->Workspace, ref->Name, published->Version);
  return {};
}

}  // namespace cuecard::cli
