ardenvale_fuzz(link_markup DEPS ui)
