ardenvale_fuzz(link_markup DEPS ui)
ardenvale_fuzz(sprite_atlas DEPS engine_ui)
