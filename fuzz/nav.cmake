ardenvale_fuzz(navmesh_reader DEPS engine_nav)
