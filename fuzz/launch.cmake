# The server configuration answer and the packaged app configuration.
ardenvale_fuzz(server_config DEPS common)
ardenvale_fuzz(app_config DEPS common)
