ardenvale_bench(bundles_bench
  SOURCES bundles_bench.cpp
  DEPS bundles test_support)
