#include "frontend/program.h"

int main() { return frontend::ProgramMain(); }
