// An empty library: what loading a library costs by itself, for the start-up benchmark.
extern "C" int EcBenchEmpty() { return 0; }
