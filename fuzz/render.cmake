ardenvale_fuzz(render_assets DEPS engine_render_assets)
ardenvale_fuzz(image_decode DEPS engine_render PkgConfig::STB)
