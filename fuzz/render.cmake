ardenvale_fuzz(render_assets DEPS engine_render_assets)
ardenvale_fuzz(image_decode DEPS engine_render PkgConfig::STB)
if(ARDENVALE_FUZZ)
  # The decoder itself instrumented (see stb_image_impl.c), for the image targets.
  set_source_files_properties(stb_image_impl.c PROPERTIES COMPILE_OPTIONS -w)
  target_sources(fuzz_image_decode PRIVATE stb_image_impl.c)
endif()
