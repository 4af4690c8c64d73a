pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET GLOBAL epoxy)
ardenvale_bench(world_bench
  SOURCES world_bench.cpp
  DEPS ardenvale_app test_support_world PkgConfig::EPOXY)
