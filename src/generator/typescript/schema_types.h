#pragma once

#include <string>

#include "base/json.h"
#include "generator/prompt_data.h"

namespace cuecard::generator::typescript {

/// The TypeScript type of a JSON Schema, written inline for indentation level
/// `level` (two spaces per level). oneOf, else anyOf, gives a union (null
/// members make it nullable); the type words null, string, number, integer,
/// boolean, array and object map to their types; anything else is unknown.
/// An object with properties becomes a multi-line object type, its members in
/// ascending byte order of their names, keys written by TSPropertyKey, each
/// preceded by its description as a doc comment; an optional member is
/// `?:` and gets ` | null` unless its type is unknown or already mentions
/// null. An array of a multi-line or union element type parenthesises it.
/// A schema nested deeper than 64 levels maps to unknown.
std::string SchemaToTSType(const base::JSONValue& schema, int level);

/// The zod schema of a JSON Schema at indentation level `level`; nullptr
/// stands for an absent schema. An absent or empty schema, or an object
/// without properties, gives z.record(z.string(), z.unknown()); anyOf gives a
/// z.union (`.nullable()` for null members); enum gives z.enum of strings or
/// z.literal values of numbers or booleans; string, number, integer, boolean,
/// array and object map to their zod schemas (keys by TSPropertyKey, members
/// not required end in `.optional()`). Everything else, oneOf and a schema
/// nested deeper than 64 levels included, gives `z.unknown() /* unsupported */`.
std::string JSONSchemaToZod(const base::JSONValue* schema, int level);

/// The wire definition of a pin as a TypeScript object literal: the JSON
/// object {description, input_schema, name} with its members (and those of
/// every nested object) in ascending byte order, two spaces per level, every
/// line after the first prefixed with four spaces, <, > and & escaped. A pin
/// without an input schema gets `"input_schema": {}`, so the literal always
/// fits ToolDef's Record<string, unknown>.
std::string WireDefLiteral(const ToolPin& pin);

}  // namespace cuecard::generator::typescript
