/*
 * Program entry point: all work runs in qm::run, then main returns 0.
 */
#include "shell/run.h"

int main() { qm::run(); }
