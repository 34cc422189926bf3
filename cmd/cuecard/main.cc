#include "cli/root.h"

int main(int argc, char** argv) { return cuecard::cli::Execute(argc, argv); }
