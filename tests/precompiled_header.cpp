// Holds the test suites' precompiled header (googletest), built once and
// taken by every suite.
