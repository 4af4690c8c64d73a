ardenvale_bench(scripthost_bench
  SOURCES scripthost_bench.cpp
  DEPS scripthost scripthost_bindings test_support)
