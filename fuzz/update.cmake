ardenvale_fuzz(file_list DEPS update)
