ardenvale_fuzz(template_reader DEPS engine_assets engine_particles engine_anim engine_physics engine_nav
  render_quality render_pipeline render_post render_environment props ui)
ardenvale_fuzz(settings_reader DEPS engine_io)
ardenvale_fuzz(rich_text DEPS engine_ui)
ardenvale_fuzz(player_prefs DEPS engine_io)
ardenvale_fuzz(crash_reports DEPS engine_sdk)
