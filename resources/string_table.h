// The program's string table: the about box's lines (ids 1 to 6) and the link's messages
// (ids 10 to 21). Messages are looked up by id; each "%s" is filled with a text argument.
#pragma once

#include <initializer_list>
#include <string>

namespace filer {

// The string with this id; an empty string for an id not in the table.
std::string LoadStr(int id);

// The string with this id, its "%s" replaced by arg (a string without "%s" stands as it is).
std::string FmtLoadStr(int id, const std::string& arg);
// The string with this id, its "%s" replaced by args in order (a "%s" past the last
// argument stays as it is, an argument past the last "%s" is left out).
std::string FmtLoadStr(int id, std::initializer_list<std::string> args);

}  // namespace filer
