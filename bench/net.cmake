ardenvale_bench(net_bench
  SOURCES net_bench.cpp
  DEPS net ardenvale_gameserver)
