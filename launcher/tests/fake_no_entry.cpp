// A library in the viewer's place that lacks the entry.

extern "C" int LumoFakeLibraryWithoutEntry() { return 0; }
