/*
 * Passes the arguments to Trace_Main and returns its exit status.
 */
#include "app/startup.h"

int main(int argc, char **argv) { return Trace_Main(argc, argv); }
