#pragma once
// The station's program as main runs it: process hooks, application object, main window, event
// loop. Its own function (in the application library) so that the tests run the very set-up the
// shipped program runs.

// Runs the station with the command line `argv` (--config <file> names the configuration file)
// until its main window has closed; the program's exit code.
int Run_Station(int argc, char** argv);
