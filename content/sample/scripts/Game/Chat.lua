-- The sample's chat panel: one LinkImageText line with a coloured link and an animated emoticon.
-- The emoticon's frames are the sprites of the panel's hidden "Emoticons" images (100, 101, 102);
-- a click on the link is logged and handed to `onLink`.
local Chat = {}

Chat.WELCOME = "Welcome to <a href=guild>the Ardenvale guild</a>! <quad name=100 size=28 width=1 frame=3,0.15/>"

local COLOURS = {guild = "#ffcc33"}

-- Shows the welcome line in the panel (an instance of the panel template); returns its text.
function Chat.show(panel, onLink)
    local emoticons = panel.transform:Find("Emoticons")
    LinkImageText.LinkTexthEvent = function(name) return COLOURS[name] or "#66ccff" end
    LinkImageText.ImageTexthEvent = function(image, id)
        local frame = emoticons and emoticons:Find(id)
        if frame then image.sprite = frame:GetComponent("Image").sprite end
    end
    local text = panel.transform:Find("Chat/Text"):GetComponent("LinkImageText")
    text.onHrefClick:AddListener(function(name)
        Debug.Log("Sample: chat link " .. name)
        if onLink then onLink(name) end
    end)
    text.text = Chat.WELCOME
    return text
end

return Chat
