/*
 * The file-system side of writing a generated module. DirectoryOf works out the lexically cleaned
 * parent directory of the output path. PrepareOutputDirectory creates that directory unless it is
 * ".", and WriteOutputFile writes the module text atomically. Both wrap failures in a fixed
 * message. SplitPromptKinds sorts the prompt records into LLM and decision lists.
 */
#include "generator/output.h"

#include <vector>

#include "base/fs.h"

namespace cuecard::generator {
namespace {

// The path with repeated and trailing separators, "." elements and
// resolvable ".." elements removed; "." when nothing is left.
std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    // A ".." removes the element before it, but never an earlier "..", so "../../x" keeps both.
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    // At the root a ".." has nowhere to go and is dropped: "/../a" gives "/a".
    if (part == ".." && rooted) continue;
    parts.push_back(part);
  }
  // A rooted path with nothing left is "/".
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  // A relative path that cancels out, like "gen/..", gives ".".
  return out.empty() ? "." : out;
}

}  // namespace

std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Keeping the slash lets "/x.py" pass "/" and give "/" rather than "."; cleanPath drops other
  // trailing slashes ("gen/sub/" gives "gen/sub").
  return cleanPath(path.substr(0, slash + 1));
}

base::Status PrepareOutputDirectory(std::string_view output_path) {
  const std::string directory = DirectoryOf(output_path);
  // The current directory needs no creating.
  if (directory == ".") return {};
  if (auto made = base::MkdirAll(directory, 0755); !made.ok()) return made.error().Wrap("creating output directory");
  return {};
}

PromptKinds SplitPromptKinds(const std::vector<PromptData>& prompts) {
  PromptKinds kinds;
  // Stores pointers into `prompts`, valid only while that vector lives unchanged.
  for (const PromptData& prompt : prompts) (prompt.IsDecision() ? kinds.decisions : kinds.llm).push_back(&prompt);
  return kinds;
}

base::Status WriteOutputFile(const std::string& output_path, std::string_view text) {
  if (auto written = base::WriteFileAtomic(output_path, text, 0666); !written.ok()) {
    return written.error().Wrap("creating output file");
  }
  return {};
}

}  // namespace cuecard::generator
