#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cuecard::base {

/// The kinds of failure a caller may need to branch on. The kind of the
/// innermost error stays visible through every wrapping context.
enum class ErrorKind {
  kGeneric,
  kNotFound,        ///< a file or directory does not exist
  kBearerRejected,  ///< the registry refused the stored bearer token
  kGraphQL,         ///< the registry answered with a GraphQL error (see Detail())
  kCoded,           ///< an error carrying a machine-readable code (ErrorCode())
  kNoPublishedVersion,  ///< no version matches a constraint (Detail(): the prompt name)
  kValidation,          ///< prompts not found in a workspace
  kIntegrity,           ///< a cached copy does not match its recorded digest
  kFrozen,              ///< the lock file is out of date in frozen mode
};

/// An error value: a text plus an optional cause. Wrapping keeps the cause,
/// so kinds and codes of inner errors remain inspectable after contexts were
/// added in front of the text.
class Error {
 public:
  /// A plain error with the given text.
  explicit Error(std::string text);
  /// An error of a given kind. `detail` is kind-specific: the code of a coded
  /// error, the extension code of a GraphQL error.
  Error(ErrorKind kind, std::string text, std::string detail = {});

  /// The full text, wrapping contexts included.
  const std::string& Text() const { return node_->text; }

  /// The kind of this error itself (not of its causes).
  ErrorKind Kind() const { return node_->kind; }

  /// Whether this error or any error it wraps is of the given kind.
  bool Is(ErrorKind kind) const;

  /// The first error of the given kind in the chain, outermost first.
  std::optional<Error> Find(ErrorKind kind) const;

  /// The kind-specific detail of this error (code, GraphQL extension code).
  const std::string& Detail() const { return node_->detail; }

  /// The code of the first coded error in the chain, outermost first.
  std::optional<std::string> ErrorCode() const;

  /// The directly wrapped error, if any.
  std::optional<Error> Cause() const;

  /// "context: text", keeping this error as the cause.
  Error Wrap(std::string_view context) const;

  /// An error with a caller-composed text that wraps this one; used where the
  /// cause's text is not simply appended after a colon.
  Error WrapText(std::string text) const;

 private:
  struct Node {
    ErrorKind kind = ErrorKind::kGeneric;
    std::string text;
    std::string detail;
    std::shared_ptr<const Node> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node> node_;
};

/// A coded error: Text() is the message, ErrorCode() the code.
Error CodedError(std::string message, std::string code);

/// An error for a missing file or directory.
Error NotFoundError(std::string text);

/// An error from a failed system call on a path, in the form
/// "open PATH: no such file or directory"; ENOENT gives kNotFound.
Error SystemError(std::string_view op, std::string_view path, int errnum);

}  // namespace cuecard::base
