#pragma once
// The guard every test program has against modal boxes nobody answers (modal_guard.cpp, linked
// into each test program by vistrel_add_test).
//
// A modal dialog that runs its own event loop (QDialog::exec: the station's message boxes, file
// dialogs, the settings dialog opened from the menu) holds the code that opened it until
// somebody answers it. In a test nobody does unless the test means to: the test would wait in
// the box until its time limit ends the whole program, and every later check of the program
// goes unseen. So while a test function runs, a box that holds the test's code in its loop for
// longer than a short grace (a few seconds, scaled for a loaded machine) is read, closed, and
// the test function fails naming it (its class, title and text).
//
// A test that opens such a box on purpose and answers it itself keeps a ModalAnswered alive
// for as long as it does: the guard then leaves every box alone. A helper that answers boxes
// quickly (within the grace) needs none.

namespace test_support {

class ModalAnswered {
public:
    ModalAnswered();
    ~ModalAnswered();
    ModalAnswered(const ModalAnswered&) = delete;
    ModalAnswered& operator=(const ModalAnswered&) = delete;
};

} // namespace test_support
