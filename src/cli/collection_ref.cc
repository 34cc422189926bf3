#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"
#include "cli/input.h"
#include "cli/registry_commands_collection.h"

namespace cuecard::cli {

base::Result<promptref::PromptRef> parseCollectionRef(std::string_view arg) {
  auto ref = promptref::Parse(arg);
  if (!ref.ok()) return ref.error();
  if (!ref->IsCollection) {
    return base::Error(fmt::format(
        "{} is not a collection reference — collections are written @workspace/+name", base::Quote(arg)));
  }
  return ref;
}

base::Result<CollectionTextInput> readCollectionText(CommandContext& cmd) {
  auto ref = parseCollectionRef(cmd.Args().at(0));
  if (!ref.ok()) return ref.error();
  auto input = readReadmeInput(cmd);
  if (!input.ok()) return input.error();
  if (input->content_set && input->file_set)
    return base::Error("--content and --file are mutually exclusive");
  if (!input->content_set && !input->file_set) return base::Error("nothing to set: pass --content or --file");
  return CollectionTextInput{std::move(*ref), std::move(input->text)};
}

}  // namespace cuecard::cli
