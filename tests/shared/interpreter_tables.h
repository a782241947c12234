// Each interpreter's table as one line of text, so that a test states a whole
// table at once: the signs quoted, the signs refused, the longest command and
// path (0: no limit) and the separator written ("as written": either stays).
#pragma once

#include <string>

#include "system/interpreter_syntax.h"

namespace kestrion::testing {

inline std::string TableText(const InterpreterSyntax& syntax) {
  return "quoted [" + std::string(syntax.quoted_signs) + "] refused [" +
         std::string(syntax.refused_signs) + "] command " +
         std::to_string(syntax.longest_command) + " path " + std::to_string(syntax.longest_path) +
         " separator " + (syntax.separator == 0 ? std::string("as written")
                                                : std::string(1, syntax.separator));
}

inline const std::string kKcommandTable =
    "quoted [ &^<>|] refused [\"] command 0 path 0 separator as written";
inline const std::string kCmdExeTable =
    "quoted [ &^<>|+,;=] refused [\"%] command 0 path 259 separator \\";
inline const std::string kCommandComTable =
    "quoted [] refused [ \"<>|+,;=] command 124 path 0 separator \\";

}  // namespace kestrion::testing
