/*
 * Passes the arguments, without the program's name, and the standard streams on.
 */
#include <iostream>

#include "server/src/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return korvane::server::runCli(args, std::cin, std::cout, std::cerr);
}
