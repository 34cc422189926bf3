#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/env.h"
#include "base/result.h"

namespace cuecard::base {

/// Parses the text of a .env file into variables (a later assignment of the
/// same name wins). Accepted forms, one assignment per line:
///   KEY=value, KEY: value, export KEY=value, # comment lines, blank lines;
///   unquoted values end at the line end, lose surrounding spaces and a
///   " # comment" after them;
///   'single quoted' values are literal and may span lines;
///   "double quoted" values may span lines and understand \n, \r, \" and \\ escapes
///   (a backslash before any other character is dropped).
/// Unquoted and double-quoted values expand $NAME and ${NAME} (names of
/// upper-case letters, digits and _) from earlier assignments of the file,
/// then from `env`, else to nothing; \$ keeps a literal dollar.
/// Errors name the line where the statement starts:
/// "line 3: unexpected character \"-\" in variable name",
/// "line 3: expected = after \"KEY\"", "line 3: unterminated quoted value",
/// "line 3: unexpected text after quoted value".
Result<std::map<std::string, std::string>> ParseDotEnv(std::string_view text,
                                                       const EnvLookup& env = ProcessEnv);

/// Loads the .env file at `path` into the process environment. Variables
/// that are already set, even to the empty string, keep their value. A
/// missing or unreadable file is not an error. A malformed file sets nothing
/// and returns the parse error prefixed with the path; the command frame
/// ignores it like a missing file.
Status LoadDotEnv(const std::string& path);

}  // namespace cuecard::base
