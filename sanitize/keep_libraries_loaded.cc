// Linked into every program of the sanitized and fuzz builds only. SDL loads X11, GL and D-Bus libraries at
// run time and unloads them when it quits; memory they keep would then be reported as leaked from an unknown
// module, which no suppression can name. Leaving every library loaded until the process ends keeps their
// names on the reports, so that sanitize/lsan-suppressions.txt can list third-party leaks by library.
extern "C" int dlclose(void*) { return 0; }
