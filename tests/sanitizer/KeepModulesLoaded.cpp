// Preloaded into the test programs of an AddressSanitizer build. Leaks are
// reported at exit, after Qt and the OpenGL libraries have unloaded their
// plug-ins and drivers: a frame in an unloaded module then names no module,
// or one loaded later at the same address, and neither the report nor its
// suppression can tell where the block came from. Keeping every module
// mapped until the process ends lets them name the right one.
extern "C" int dlclose(void*)
{
    return 0;
}
