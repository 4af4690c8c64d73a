-- The engine's widgets as a game's interface code drives them: buttons, a dropdown built from its
-- template, a layout fitter, the input module, a sprite atlas from the resources, mesh flipping and
-- the sprite-mask setting of particles.
local T = require 'Game/Check'
local C, Near = T.Check, T.Near

local canvasObject = GameObject('widgets canvas', 'RectTransform')
canvasObject:AddComponent('Canvas')
local function Child(name, parent)
    local go = GameObject(name, 'RectTransform')
    go.transform:SetParent((parent or canvasObject).transform, false)
    return go
end

-- One ClickButton call presses a button once, though it sends a submit and then a click.
local buttonObject = Child('ok button')
buttonObject:AddComponent('Image')
local button = buttonObject:AddComponent('Button')
local pressed = 0
button.onClick:AddListener(function() pressed = pressed + 1 end)
LuaUtils.ClickButton(buttonObject)
C('Button', pressed == 1 and button.onClick:GetListenerCount() == 1, 'pressed once by LuaUtils.ClickButton')
button.interactable = false
LuaUtils.ClickButton(buttonObject)
C('Button', pressed == 1, 'not interactable: not pressed')

-- A dropdown with a caption and an inactive template holding one item.
local ddObject = Child('quality dropdown')
ddObject:AddComponent('Image')
local dd = ddObject:AddComponent('Dropdown')
dd.captionText = Child('caption', ddObject):AddComponent('Text')
local template = Child('template', ddObject)
local item = Child('item', template)
item.transform.sizeDelta = Vector2(100, 20)
item:AddComponent('Toggle')
dd.itemText = Child('item label', item):AddComponent('Text')
template:SetActive(false)
dd.template = template.transform
local gem = Sprite.Create(Texture2D(4, 4))
dd:AddOptions({'Low', Dropdown.OptionData('Medium', gem), 'High'})
local chosen = {}
dd.onValueChanged:AddListener(function(v) chosen[#chosen + 1] = v end)
C('Dropdown.OptionData', #dd.options == 3 and dd.options[2].text == 'Medium' and dd.options[2].image == gem, 'options')
C('Dropdown', dd.value == 0 and dd.captionText.text == 'Low', 'caption')
LuaUtils.ClickButton(ddObject)
local list = GameObject.Find('Dropdown List')
C('Dropdown', dd.IsExpanded and list ~= nil, 'a click opens the list')
local third
for _, t in ipairs(list:GetComponentsInChildren('Toggle')) do
    if t.gameObject:GetComponentInChildren('Text').text == 'High' then third = t end
end
C('Dropdown', third ~= nil, 'an item per option')
if third then LuaUtils.ClickButton(third.gameObject) end
C('Dropdown', dd.value == 2 and #chosen == 1 and chosen[1] == 2 and dd.captionText.text == 'High'
  and not dd.IsExpanded, 'clicking an item chooses it')
dd.value = 9
C('Dropdown', dd.value == 2 and #chosen == 1, 'kept within the options')
local ok = pcall(function() dd:AddOptions({42}) end)
C('Dropdown', not ok and #dd.options == 3, 'a bad option is refused')
dd:ClearOptions()
C('Dropdown', #dd.options == 0 and dd.value == 0, 'cleared')

-- A fitter sizes an icon to its sprite.
local icon = Child('icon')
icon:AddComponent('Image').sprite = Sprite.Create(Texture2D(64, 32))
local fitter = icon:AddComponent('ContentSizeFitter')
fitter.horizontalFit = ContentSizeFitter.FitMode.PreferredSize
fitter.verticalFit = ContentSizeFitter.FitMode.MinSize
Canvas.ForceUpdateCanvases()
C('ContentSizeFitter', Near(icon.transform.rect.width, 64) and Near(icon.transform.rect.height, 0), 'sized')
C('ContentSizeFitter.FitMode', fitter.horizontalFit == ContentSizeFitter.FitMode.PreferredSize
  and ContentSizeFitter.FitMode.Unconstrained == 0, 'modes')

-- The input module on the event system.
local module = EventSystem.current.gameObject:AddComponent('StandaloneInputModule')
C('StandaloneInputModule', module.eventSystem == EventSystem.current and module:IsActiveModule(), 'active')
module.enabled = false
C('StandaloneInputModule', not module:IsActiveModule(), 'disabled')
module.enabled = true

-- A sprite atlas from the resources directory.
local atlas = Resources.Load('export/icons.spriteatlas')
C('SpriteAtlas', atlas ~= nil and atlas.spriteCount == 2, 'loaded')
if atlas then
    local sword = atlas:GetSprite('sword')
    C('SpriteAtlas', sword ~= nil and sword.rect.x == 4 and sword.rect.width == 4 and atlas:GetSprite('axe') == nil,
      'by name')
    local all = atlas:GetSprites()
    C('SpriteAtlas', #all == 2 and all[1] == atlas:GetSprite('shield') and all[1].texture == sword.texture, 'all')
end

-- Mesh flipping and the particles' sprite-mask setting.
local flip = Child('flipped'):AddComponent('UIFlippable')
flip.horizontal = true
C('UIFlippable', flip.horizontal and not flip.vertical, 'flags')
local psr = GameObject('masked particles'):AddComponent('ParticleSystemRenderer')
psr.maskInteraction = SpriteMaskInteraction.VisibleInsideMask
C('SpriteMaskInteraction', psr.maskInteraction == SpriteMaskInteraction.VisibleInsideMask
  and SpriteMaskInteraction.None == 0, 'kept')
