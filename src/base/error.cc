/*
 * Builds Error values as immutable chains of shared nodes. Each constructor makes a single node,
 * while Wrap and WrapText put a new generic node in front whose cause is the old chain. Find walks
 * the chain from the outermost node, so Is and ErrorCode see the kinds and codes of any wrapped
 * error, while Kind sees only the outer one. SystemError turns a failed call into an "op path:
 * description" text.
 */
#include "base/error.h"

#include <cstring>

namespace cuecard::base {

Error::Error(std::string text) : Error(ErrorKind::kGeneric, std::move(text)) {}

Error::Error(ErrorKind kind, std::string text, std::string detail)
    : node_(std::make_shared<const Node>(Node{kind, std::move(text), std::move(detail), nullptr})) {}

bool Error::Is(ErrorKind kind) const { return Find(kind).has_value(); }

std::optional<Error> Error::Find(ErrorKind kind) const {
  for (auto node = node_; node; node = node->cause) {
    // Returns an Error starting at the matching node, sharing that node and its causes through the
    // shared pointer.
    if (node->kind == kind) return Error(node);
  }
  return std::nullopt;
}

std::optional<std::string> Error::ErrorCode() const {
  auto coded = Find(ErrorKind::kCoded);
  if (!coded) return std::nullopt;
  return coded->Detail();
}

std::optional<Error> Error::Cause() const {
  if (!node_->cause) return std::nullopt;
  return Error(node_->cause);
}

Error Error::Wrap(std::string_view context) const {
  std::string text(context);
  text += ": ";
  text += node_->text;
  return WrapText(std::move(text));
}

Error Error::WrapText(std::string text) const {
  return Error(std::make_shared<const Node>(Node{ErrorKind::kGeneric, std::move(text), {}, node_}));
}

Error CodedError(std::string message, std::string code) {
  return Error(ErrorKind::kCoded, std::move(message), std::move(code));
}

Error NotFoundError(std::string text) { return Error(ErrorKind::kNotFound, std::move(text)); }

namespace {
// The lower-case descriptions users know from other command-line tools,
// without the capital letter strerror() starts with.
std::string describeErrno(int errnum) {
  switch (errnum) {
    case ENOENT: return "no such file or directory";
    case EACCES: return "permission denied";
    case EISDIR: return "is a directory";
    case ENOTDIR: return "not a directory";
    case EEXIST: return "file exists";
    case ENOTEMPTY: return "directory not empty";
    default: break;
  }
  std::string text = std::strerror(errnum);
  // Only the first letter is lowered, so a description like "No space left on device" becomes "no
  // space left on device".
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}
}  // namespace

Error SystemError(std::string_view op, std::string_view path, int errnum) {
  std::string text;
  text.append(op).append(" ").append(path).append(": ").append(describeErrno(errnum));
  // Only ENOENT maps to kNotFound; every other errno gives a generic error.
  return Error(errnum == ENOENT ? ErrorKind::kNotFound : ErrorKind::kGeneric, std::move(text));
}

}  // namespace cuecard::base
