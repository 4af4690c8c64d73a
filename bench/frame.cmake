ardenvale_bench(frame_bench
  SOURCES frame_bench.cpp
  DEPS ardenvale_app test_support_world)
