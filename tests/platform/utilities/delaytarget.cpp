// Loaded on demand by the delay-load tests.
extern "C" __attribute__((visibility("default"))) int QzDelayTargetAdd(int a, int b) { return a + b; }
extern "C" __attribute__((visibility("default"))) int QzDelayTargetTimes(int a, int b) { return a * b; }
