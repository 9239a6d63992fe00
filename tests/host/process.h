// Runs a program of the build as a user would: with arguments, standard
// input from a file, and standard output and error captured.
#pragma once

#include <string>
#include <vector>

namespace host {

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` (a file name in this program's own directory) in the
// current directory, feeding it `input` on standard input.
Finished run_program(const std::string &program, const std::vector<std::string> &args,
                     const std::string &input = "");

#ifndef _WIN32
// The same with standard input and output on a terminal (a pseudo-terminal):
// `out` holds everything the terminal showed, the echoed input included.
Finished run_in_terminal(const std::string &program, const std::vector<std::string> &args,
                         const std::string &input);
#endif

}  // namespace host
