ardenvale_bench(update_bench
  SOURCES update_bench.cpp
  DEPS update launch platform ui test_support CURL::libcurl OpenSSL::Crypto)
