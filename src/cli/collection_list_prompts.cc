#include <ostream>
#include <string>
#include <vector>

#include "base/json.h"
#include "cli/output.h"
#include "cli/registry_access.h"
#include "cli/registry_commands_collection.h"
#include "userapi/collections.h"

namespace cuecard::cli {

base::Status runCollectionListPrompts(CommandContext& cmd) {
  auto ref = parseCollectionRef(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();

  auto access = loadUserAPIClient(cmd);
  if (!access.ok()) return access.error();
  auto names = userapi::ListCollectionPrompts(access->Client, ref->Workspace, ref->Name);
  if (!names.ok()) return mapBearer(names.error());
  // Members of a collection always live in its workspace, so the references
  // printed here can be fed straight to `version dump` or `add`.
  std::vector<std::string> refs;
  for (const auto& name : *names) refs.push_back("@" + ref->Workspace + "/" + name);
  if (cmd.Bool("json")) {
    base::JSONValue list = base::JSONValue::array();
    for (const auto& prompt : refs) list.push_back(prompt);
    return printJSON(cmd, list);
  }
  if (refs.empty()) {
    cmd.Out() << "No prompts in collection.\n";
    return {};
  }
  for (const auto& prompt : refs) cmd.Out() << prompt << '\n';
  return {};
}

}  // namespace cuecard::cli
