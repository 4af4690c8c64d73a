ardenvale_fuzz(template_reader DEPS engine_assets)
ardenvale_fuzz(settings_reader DEPS engine_io)
ardenvale_fuzz(rich_text DEPS engine_ui)
