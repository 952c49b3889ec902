// A shared library without package resources.
extern "C" int NotAPackage() { return 1; }
