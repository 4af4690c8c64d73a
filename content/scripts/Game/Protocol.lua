-- Message encoding with the built-in protocol-buffer codec.
local pb = require "protobuf.c"
local schema = require "Config/Schema"

pb.load(schema)

local Protocol = {}

function Protocol.hello(playerId, name)
    return pb.encode("sample.Hello", {player_id = playerId, name = name, items = {{id = 1, count = 3}}})
end

function Protocol.read(bytes)
    local msg, err = pb.decode("sample.Hello", bytes)
    if not msg then error(err) end
    return msg
end

return Protocol
