// fontconfig keeps a few blocks from its initialisation until FcFini, which a library must not
// call (the host may use fontconfig too); the leak checker is told that they are fontconfig's.
// Compiled into every program that links the test support (an interface source), so that no
// program depends on which of the support's objects it happens to pull in.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
