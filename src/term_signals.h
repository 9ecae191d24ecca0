#pragma once
// Termination requests from outside (SIGTERM at logout or shutdown, SIGHUP when the terminal
// goes, SIGINT from Ctrl+C): each is turned into a call on the GUI thread, so the station closes
// as if the operator had closed it (recordings finalised, settings written). The signal handler
// only writes one byte into a pipe; a socket notifier on the pipe's other end runs the call.
#include <functional>

// Installs the handlers for SIGTERM, SIGHUP and SIGINT. `onRequest` runs on the GUI thread once
// per signal, with the count of requests so far (1 for the first). Call once, after the
// application object exists. False when the pipe or a handler cannot be set up (the signals
// then keep their default action).
bool Install_Termination_Requests(std::function<void(int count)> onRequest);
