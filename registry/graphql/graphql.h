#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

// The GraphQL engine of the local registry: a parser for executable
// documents, a schema of object types with field resolvers, and an executor
// that answers the GraphQL-over-HTTP envelope.
namespace cuecard::registry::graphql {

// ---------------------------------------------------------------------------
// Documents

/// A 1-based position in a document; columns count bytes.
struct Location {
  int line = 1;
  int column = 1;
};

/// A type as written in a variable definition or declared in the schema:
/// a named type, or a list of an item type; either may be non-null.
struct TypeRef {
  std::string name{};           ///< empty for a list type
  std::vector<TypeRef> item{};  ///< the item type of a list (one element)
  bool non_null = false;

  bool IsList() const { return !item.empty(); }
  /// The type in GraphQL notation, e.g. "[String!]!".
  std::string ToString() const;
};

/// Reads a type in GraphQL notation ("ID!", "[String!]").
base::Result<TypeRef> ParseTypeRef(std::string_view text);

/// A value literal of a document, or a reference to a variable.
struct Literal {
  enum class Kind { kVariable, kInt, kFloat, kString, kBoolean, kNull, kEnum, kList, kObject };
  Kind kind = Kind::kNull;
  /// The variable name (without `$`), the number as written, the decoded
  /// string, the enum name, or "true"/"false".
  std::string text{};
  std::vector<Literal> items{};                            ///< kList
  std::vector<std::pair<std::string, Literal>> fields{};  ///< kObject, in document order
  Location location{};
};

struct Argument {
  std::string name{};
  Literal value{};
  Location location{};
};

struct Directive {
  std::string name{};
  std::vector<Argument> arguments{};
  Location location{};
};

struct Selection;

/// A field, a fragment spread or an inline fragment.
struct Selection {
  enum class Kind { kField, kFragmentSpread, kInlineFragment };
  Kind kind = Kind::kField;
  std::string alias{};  ///< empty when the field has none
  std::string name{};   ///< field name, or the name of the spread fragment
  std::vector<Argument> arguments{};
  std::vector<Directive> directives{};
  std::string type_condition{};  ///< inline fragments; empty when absent
  std::vector<Selection> selections{};
  Location location{};

  /// The key of the field in the response: its alias, else its name.
  const std::string& ResponseKey() const { return alias.empty() ? name : alias; }
};

struct VariableDefinition {
  std::string name{};  ///< without `$`
  TypeRef type{};
  std::optional<Literal> default_value{};
  Location location{};
};

struct Operation {
  enum class Kind { kQuery, kMutation };
  Kind kind = Kind::kQuery;
  std::string name{};  ///< empty for an anonymous operation
  std::vector<VariableDefinition> variables{};
  std::vector<Directive> directives{};
  std::vector<Selection> selections{};
  Location location{};
};

struct Fragment {
  std::string name{};
  std::string type_condition{};
  std::vector<Directive> directives{};
  std::vector<Selection> selections{};
  Location location{};
};

/// A parsed executable document.
struct Document {
  std::vector<Operation> operations{};
  std::vector<Fragment> fragments{};
};

/// Bounds that keep a hostile document from costing much.
struct Limits {
  std::size_t max_document_bytes = 256 * 1024;
  std::size_t max_tokens = 20000;
  int max_depth = 32;  ///< nesting of selection sets, lists and objects
};

/// One entry of the `errors` member of a response.
struct GraphQLError {
  std::string message{};
  std::vector<Location> locations{};
  base::JSONValue path = base::JSONValue::array();  ///< response keys and list indices
  std::string code{};  ///< extensions.code; omitted from the entry when empty

  /// The entry as a JSON object: message, locations, path, extensions
  /// (members without content left out).
  base::JSONValue ToJSON() const;
};

/// A document or the syntax error that stopped its reading.
struct [[nodiscard]] ParseResult {
  Document document{};
  std::optional<GraphQLError> error{};

  bool ok() const { return !error.has_value(); }
};

/// Reads an executable document. Syntax errors read like
/// "Syntax Error: Expected Name, found \"}\"." with the location of the
/// offending token and the code GRAPHQL_PARSE_FAILED.
ParseResult Parse(std::string_view source, const Limits& limits = {});

// ---------------------------------------------------------------------------
// Schema

/// Per-request state handed to every resolver (the caller derives its own).
class Context {
 public:
  virtual ~Context() = default;
};

/// What a resolver produces: null, a leaf (any JSON value: scalars, enum
/// names, whole JSON trees for JSON scalars), an object, or a list.
///
/// An object carries its type name and its backing data: a JSON value that
/// fields without a resolver read their member from, and an optional native
/// value for resolvers. A leaf JSON object or array given for a field of an
/// object type (or a list of them) is taken as the backing data of objects of
/// the declared type, so a resolver may answer a whole tree at once.
class Value {
 public:
  enum class Kind { kNull, kLeaf, kObject, kList };

  Value() = default;
  static Value Null() { return Value(); }
  static Value Leaf(base::JSONValue json);
  static Value Object(std::string type_name, base::JSONValue data = nullptr, std::any native = {});
  static Value List(std::vector<Value> items);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }
  /// The object's type name; empty for other kinds.
  const std::string& type_name() const { return type_name_; }
  /// The leaf value, or the backing data of an object.
  const base::JSONValue& json() const { return json_; }
  const std::any& native() const { return native_; }
  const std::vector<Value>& items() const { return items_; }

 private:
  Kind kind_ = Kind::kNull;
  std::string type_name_{};
  base::JSONValue json_{};
  std::any native_{};
  std::vector<Value> items_{};
};

/// What a resolver is given.
struct ResolveParams {
  const Value& parent;
  /// The coerced arguments: an object with every argument that was given
  /// or has a default (explicit nulls kept as null).
  const base::JSONValue& args;
  Context* context;
  std::string_view field_name;
};

/// A field resolver. A failure becomes a field error whose message is the
/// error's text and whose code is the error's ErrorCode() (see
/// base::CodedError), when it has one.
using Resolver = std::function<base::Result<Value>(const ResolveParams&)>;

/// An argument of a field, or a field of an input object.
struct InputDef {
  std::string name{};
  std::string type{};  ///< GraphQL notation, e.g. "ID!"
  std::optional<base::JSONValue> default_value = std::nullopt;
};

/// A field of an object type. Without a resolver the field reads the member
/// of its name from the parent's backing data (null when absent).
struct FieldDef {
  std::string name{};
  std::string type{};  ///< GraphQL notation, e.g. "[PromptFile!]!"
  std::vector<InputDef> arguments{};
  Resolver resolve = nullptr;
};

/// The types an executor knows. The built-in scalars Int, Float, String,
/// Boolean and ID are always present; operations start at the object types
/// named "Query" and "Mutation".
class Schema {
 public:
  Schema();

  void AddObject(std::string name, std::vector<FieldDef> fields);
  void AddInputObject(std::string name, std::vector<InputDef> fields);
  void AddEnum(std::string name, std::vector<std::string> values);
  /// A custom scalar that accepts and returns any JSON value.
  void AddScalar(std::string name);

  /// Checks that every type string parses and names a known type of the
  /// right sort (input types for arguments), and that "Query" exists.
  base::Status Check() const;

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------
// Execution

/// One GraphQL request.
struct Request {
  std::string query{};
  base::JSONValue variables = base::JSONValue::object();
  std::string operation_name{};
};

/// A response: `data` (absent when the request failed before execution) and
/// the errors in the order they arose.
struct ExecutionResult {
  std::optional<base::JSONValue> data{};
  std::vector<GraphQLError> errors{};
  /// Whether the request itself was rejected (unparsable document, invalid
  /// variables) rather than failing in execution.
  bool request_error = false;

  /// The response body object: {"data": ..., "errors": [...]}, `errors` left
  /// out when empty and `data` null when absent.
  base::JSONValue ToJSON() const;
};

/// Parses, checks and executes one request against the schema.
ExecutionResult Execute(const Schema& schema, const Request& request, Context* context,
                        const Limits& limits = {});

/// An HTTP answer of the engine.
struct HttpResponse {
  int status = 200;
  std::string body{};  ///< compact JSON
};

/// Executes a GraphQL-over-HTTP request body. Status 400 for a body that is
/// not a JSON object with a string `query`, an unparsable document or
/// invalid variables; 200 otherwise (field errors included).
HttpResponse ExecuteHttp(const Schema& schema, std::string_view body, Context* context,
                         const Limits& limits = {});

}  // namespace cuecard::registry::graphql
