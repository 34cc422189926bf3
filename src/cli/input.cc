/*
 * Shared helpers for command handlers: base names of paths, checks of the --status filter and of
 * @workspace arguments, reading text from --content, --file or standard input, and yes/no prompts.
 * The readers take their streams and flag values from the CommandContext, so tests can drive them
 * with fake input and flags.
 */
#include "cli/input.h"

#include <fmt/format.h>

#include <istream>
#include <iterator>
#include <ostream>

#include "base/fs.h"
#include "base/text.h"

namespace cuecard::cli {

std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  // A path without a slash is its own base name.
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

base::Result<std::string> parseStatusFilter(CommandContext& cmd) {
  std::string status = cmd.String("status");
  for (char& c : status) {
    // Upper-casing covers ASCII only, so "draft" passes as DRAFT.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!status.empty() && status != "DRAFT" && status != "PUBLISHED") {
    return base::Error("--status must be DRAFT or PUBLISHED");
  }
  return status;
}

base::Result<std::string> parseWorkspaceRef(std::string_view arg) {
  if (arg.empty() || arg.front() != '@') {
    return base::Error(fmt::format("workspace reference {} must start with @ (e.g. @acme)", base::Quote(arg)));
  }
  std::string_view name = arg.substr(1);
  if (name.empty()) return base::Error("workspace name is empty");
  // A slash means a single dataset such as "@acme/x", which this check rejects.
  if (name.find('/') != std::string_view::npos) {
    return base::Error("expected a workspace reference like @acme (use `dataset get` for a single dataset)");
  }
  return std::string(name);
}

base::Result<std::string> readFileOrStdin(CommandContext& cmd, const std::string& path) {
  if (path == "-") {
    std::istream& in = cmd.In();
    // Standard input is read to its end in one string; only bad() is checked, so reaching the end
    // of input is not an error.
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return base::Error("reading stdin: read error");
    return data;
  }
  auto data = base::ReadFile(path);
  if (!data.ok()) return data.error().Wrap("reading " + path);
  return data;
}

base::Result<ReadmeInput> readReadmeInput(CommandContext& cmd) {
  ReadmeInput input;
  input.content_set = cmd.Changed("content");
  input.file_set = cmd.Changed("file");
  if (input.content_set) input.text = cmd.String("content");
  // The file is read after the content and replaces its text, which is why the file wins when both
  // are given.
  if (input.file_set) {
    auto data = readFileOrStdin(cmd, cmd.String("file"));
    if (!data.ok()) return data.error();
    input.text = std::move(*data);
  }
  return input;
}

base::Result<std::string> readOneTextInput(CommandContext& cmd) {
  auto input = readReadmeInput(cmd);
  if (!input.ok()) return input.error();
  // A read error from --file is reported before these two checks.
  if (input->content_set && input->file_set) return base::Error("--content and --file are mutually exclusive");
  if (!input->content_set && !input->file_set) return base::Error("nothing to set: pass --content or --file");
  return std::move(input->text);
}

bool isYes(std::string_view answer) {
  const std::string word = base::ToLower(base::TrimSpace(answer));
  return word == "y" || word == "yes";
}

bool confirm(std::istream& in, std::ostream& out, std::string_view question) {
  out << question << " [y/N]: " << std::flush;
  // One line of at most 64 KiB; a longer line or end of input counts as no.
  constexpr std::size_t kMaxLine = 64 * 1024;
  std::string line;
  char c;
  bool got_any = false;
  while (in.get(c)) {
    got_any = true;
    if (c == '\n') break;
    // The check runs before the push, so 64 KiB of characters followed by a break is accepted; one
    // more character answers no without reading the rest.
    if (line.size() >= kMaxLine) return false;
    line.push_back(c);
  }
  // Empty input is no, while a last line without a break still counts: "yes" gives true.
  if (!got_any) return false;
  return isYes(line);
}

}  // namespace cuecard::cli
