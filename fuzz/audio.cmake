ardenvale_fuzz(wav_reader DEPS engine_audio)
