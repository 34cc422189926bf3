/*
 * Provides the two argument helpers shared by the collection commands. parseCollectionRef accepts
 * only what the prompt reference parser marks as a collection. readCollectionText pairs that
 * reference with the text readOneTextInput reads, and fails at the first error in that order.
 */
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
  auto text = readOneTextInput(cmd);
  if (!text.ok()) return text.error();
  return CollectionTextInput{std::move(*ref), std::move(*text)};
}

}  // namespace cuecard::cli
