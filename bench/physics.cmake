find_package(Bullet REQUIRED)
ardenvale_bench(physics_bench
  SOURCES physics_bench.cpp
  DEPS engine_physics engine_core ${BULLET_LIBRARIES})
target_include_directories(physics_bench SYSTEM PRIVATE ${BULLET_ROOT_DIR}/${BULLET_INCLUDE_DIR})
