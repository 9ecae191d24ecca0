#pragma once

// Registers the images compiled into the program (":/pic/..."). The resources live in the
// static application library, whose unreferenced objects the linker drops, so the program
// and every test that shows a form calls this once before building widgets.
void InitAppResources();
