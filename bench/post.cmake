ardenvale_bench(post_bench
  SOURCES post_bench.cpp
  DEPS render_post engine_render engine_core PkgConfig::EPOXY)
