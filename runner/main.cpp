/*
 * Hands the program's arguments to kalvoroAppMain and returns its exit code.
 */
#include "app_entry.h"

int main(int argc, char** argv) { return kalvoroAppMain(argc, argv); }
