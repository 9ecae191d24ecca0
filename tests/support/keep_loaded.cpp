// Linked into every test program: libraries opened at run time stay mapped until the process
// ends.
//
// LeakSanitizer looks for leaks at exit and names each frame of an allocation's stack by the
// module mapped at its address then. A system library that is opened, allocates, and is closed
// again before exit (Mesa's GL driver opened by Qt's GLX probe, plugins of the media and image
// libraries) leaves frames that belong to no module: the report cannot say where the memory came
// from, and no suppression can name it. Keeping every library loaded makes those frames carry
// their library's name, so tests/lsan.supp decides about them by name, and a leak of the
// station's own code is reported with its stack as before.
//
// This definition in the executable comes first in symbol lookup, so a close from any library
// (libdl users, Qt's QLibrary, the GL dispatch libraries) lands here. The library's own clean-up
// then runs at exit with everything else's, as it does for libraries linked at build time.
// <dlfcn.h> is left out: it declares dlclose with throw(), which this definition would then have to repeat.
extern "C" __attribute__((visibility("default"), used)) int dlclose(void* handle)
{
    return handle ? 0 : -1;
}
