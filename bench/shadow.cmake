ardenvale_bench(shadow_bench
  SOURCES shadow_bench.cpp
  DEPS render_pipeline engine_render engine_core)
