ardenvale_fuzz(bundle_reader DEPS engine_assets)
if(ARDENVALE_FUZZ)
  target_sources(fuzz_bundle_reader PRIVATE stb_image_impl.c)  # textures in bundles (render.cmake)
endif()
