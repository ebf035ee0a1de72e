#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// What both programs say on a terminal, and the command line they are given, in UTF-8 on every
// system: Windows hands a program its arguments as UTF-16 and shows a console wide text only.
namespace tdwl::console {

// Writes UTF-8 text: as wide text to a Windows console (also the parent's console of a window
// program whose output goes nowhere), its bytes unchanged to a file, a pipe or a terminal. False
// when not all of it went out (a closed or full output).
bool Write(std::FILE* stream, std::string_view text);

// "PROGRAM: MESSAGE" and a line break on standard error: the one form of every message.
void Complain(std::string_view program, std::string_view message);

// The arguments after the program's name, as UTF-8. On Windows they are taken from the wide
// command line, as narrow argv holds only the letters of the ANSI code page.
std::vector<std::string> Arguments(int argc, char** argv);

// The version that the build was made as, e.g. "0.1.0".
std::string_view ProgramVersion();

}  // namespace tdwl::console
