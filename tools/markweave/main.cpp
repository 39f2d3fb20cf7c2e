/*
 * Hands over the standard streams; RunMarkweave's result becomes the exit status.
 */
#include "tools/markweave/Cli.h"

#include <iostream>

int main(int argc, char** argv) { return RunMarkweave(argc, argv, std::cout, std::cerr); }
