-- Configuration of the sample package. Configuration modules live under "Config/" and travel in
-- the configuration bundle.
return {
    -- Read with the built-in JSON module.
    settings = '{"greeting":"Ardenvale","heartbeatSeconds":1,"timerFrames":30,"playerId":9007199254740993}',
    -- Read with LPeg.
    version = "1.4.2",
}
