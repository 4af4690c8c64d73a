find_package(Protobuf REQUIRED)
ardenvale_fuzz(script_codecs DEPS scripthost_lua protobuf::libprotobuf)
ardenvale_fuzz(script_bundle DEPS scripthost)
