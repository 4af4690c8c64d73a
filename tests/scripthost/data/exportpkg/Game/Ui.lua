local T = require 'Game/Check'
local C, Near = T.Check, T.Near

local canvasObject = GameObject('canvas', 'RectTransform')
local canvas = canvasObject:AddComponent('Canvas')
C('Canvas', canvas.renderMode == RenderMode.ScreenSpaceOverlay and canvas.isRootCanvas, 'overlay')
local es = GameObject('events'):AddComponent('EventSystem')
C('EventSystem', EventSystem.current == es and es.currentSelectedGameObject == nil, 'current')

local function UiChild(name)
    local go = GameObject(name, 'RectTransform')
    go.transform:SetParent(canvasObject.transform, false)
    return go
end

local imageObject = UiChild('image')
local rt = imageObject.transform
rt.sizeDelta = Vector2(100, 50)
C('RectTransform', rt.sizeDelta.x == 100 and Near(rt.rect.height, 50), 'size')
C('RectTransformUtility', type(RectTransformUtility.RectangleContainsScreenPoint(rt, Vector2(-1000, -1000))) == 'boolean',
  'contains')
local image = imageObject:AddComponent('Image')
image.color = Color(1, 0, 0, 0.5)
C('Graphic', Near(image.color.a, 0.5) and image.raycastTarget, 'color')
local sprite = Sprite.Create(Texture2D(8, 4))
image.sprite = sprite
image.type = Image.Type.Filled
image.fillAmount = 0.25
C('Image', image.sprite == sprite and Near(image.fillAmount, 0.25), 'filled')
C('Sprite', sprite.rect.width == 8 and sprite.texture.height == 4, 'rect')

local text = UiChild('text'):AddComponent('Text')
text.text = 'hello'
C('Text', text.text == 'hello', 'text')

local toggle = UiChild('toggle'):AddComponent('Toggle')
local seen = {}
toggle.onValueChanged:AddListener(function(on) seen[#seen + 1] = on end)
toggle.isOn = true
C('Toggle', toggle.isOn and seen[1] == true and toggle.onValueChanged:GetListenerCount() == 1, 'listener')
local slider = UiChild('slider'):AddComponent('Slider')
slider.maxValue = 10
slider.value = 4
C('Slider', slider.value == 4 and Near(slider.normalizedValue, 0.4), 'value')
local scroll = UiChild('scroll'):AddComponent('ScrollRect')
scroll.vertical = false
C('ScrollRect', scroll.vertical == false and scroll.content == nil, 'settings')
local input = UiChild('input'):AddComponent('InputField')
local edited
input.onValueChanged:AddListener(function(s) edited = s end)
input.text = 'abc'
C('InputField', input.text == 'abc' and edited == 'abc', 'text')

local button = UiChild('button'):AddComponent('BriskButton')
local clicks = 0
button.onClick:AddListener(function() clicks = clicks + 1 end)
LuaUtils.ClickButton(button.gameObject)
C('BriskButton', clicks == 1, 'clicked once by LuaUtils.ClickButton')
C('LuaUtils', LuaUtils.LeftOperation({0, 5, 9}) == 545 and LuaUtils.RLeftOperation({545, 5}) == 513, 'masks')
C('BriskTools', BriskTools.AddChild(canvasObject, GameObject('prefab')).transform.parent == canvasObject.transform, 'AddChild')

local tween = LuaUIUtils.DoFloat(0, 10, 1, function(v) end)
C('LuaUIUtils', tween ~= nil, 'DoFloat')
C('Tween', tween:IsActive() == true, 'active')
tween:Kill()
C('Tween', tween:IsActive() == false, 'killed')

-- Listeners added through an event property stay on the component's own event.
local scale = UiChild('scaled'):AddComponent('UIButtonScale')
scale.onDelayClick:AddListener(function() end)
C('UIButtonScale', scale.onDelayClick:GetListenerCount() == 1, 'listener kept')
