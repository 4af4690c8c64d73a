pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET GLOBAL epoxy)
ardenvale_bench(render_bench
  SOURCES render_bench.cpp
  DEPS engine_render engine_core PkgConfig::EPOXY)
