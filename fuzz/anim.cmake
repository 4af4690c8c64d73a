ardenvale_fuzz(anim_clip DEPS engine_anim)
